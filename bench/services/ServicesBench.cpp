// The online services' two costly steps, both run on workers: the manifest's signature check and the
// installer's digest (which must run at 100 MB/s or more on one core).
#include "services/InstallerUpdate.h"
#include "services/UpdateCheck.h"

#include <benchmark/benchmark.h>

namespace
{
void SignatureCheck (benchmark::State& state)
{
    // A check costs the same whether the signature is good: one modular power and one comparison.
    const auto key = vesk::UpdateCheck::manifestPublicKey();
    juce::BigInteger s;
    s.parseString (key.fromFirstOccurrenceOf (",", false, false), 16);
    s -= juce::BigInteger (12345);
    const auto signature = s.toString (16);
    const juce::String canonical = "v=1.22.0\ndownload=https://quenlow.com/brennik/\nnotes=\n"
                                   "linux=https://download.quenlow.com/releases/brennik-1.22.0.run|" +
                                   juce::String::repeatedString ("ab", 32) + "|41943040";

    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::UpdateCheck::verifyManifestSignature (canonical, signature, key));
}
BENCHMARK (SignatureCheck)->Unit (benchmark::kMillisecond);

void InstallerDigest (benchmark::State& state)
{
    const auto size = (size_t)state.range (0);
    juce::TemporaryFile file;
    {
        juce::MemoryBlock data (size);
        juce::Random random (1);
        random.fillBitsRandomly (data.getData(), data.getSize());
        file.getFile().replaceWithData (data.getData(), data.getSize());
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::InstallerUpdate::sha256OfFile (file.getFile()));
    state.SetBytesProcessed ((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK (InstallerDigest)->Arg (64 << 20)->Unit (benchmark::kMillisecond);
} // namespace

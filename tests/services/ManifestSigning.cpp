/*
 * Test helpers that drive the openssl command line to make RSA key pairs, sign text and sign
 * update manifests. testKeyPair makes each pair once and caches it by modulus size and exponent. A
 * public key is returned as hex exponent and modulus. signedManifest signs the canonical text that
 * vesk::UpdateCheck::manifestCanonical builds, so its signatures match what the product checks.
 */
#include "services/ManifestSigning.h"
#include "services/LocalServer.h"

#include "services/UpdateCheck.h"

#include <map>

bool runProgram (const juce::StringArray& argv, juce::String* output)
{
    juce::ChildProcess process;
    if (!process.start (argv))
        return false;
    // The output is read to its end before waiting, so a child with a full output pipe cannot
    // block the wait.
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return process.waitForProcessToFinish (patienceMs) && process.getExitCode() == 0;
}

namespace
{
juce::File keyFolder()
{
    // The folder is made on the first call only and is shared by every key and signature file.
    static const juce::File folder = []
    {
        // Inside the test run's private home, which goes with the run.
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("test-keys");
        f.createDirectory();
        return f;
    }();
    return folder;
}
} // namespace

const TestKeyPair& testKeyPair (int bits, int exponent)
{
    static std::map<std::pair<int, int>, TestKeyPair> pairs;
    auto& pair = pairs[{bits, exponent}];
    // An empty publicKeyText marks a pair that the map has only just default-constructed.
    if (pair.publicKeyText.isEmpty())
    {
        pair.privateKey =
            keyFolder().getChildFile ("key-" + juce::String (bits) + "-" + juce::String (exponent) + ".pem");
        runProgram ({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + juce::String (bits),
                     "-pkeyopt", "rsa_keygen_pubexp:" + juce::String (exponent), "-out",
                     pair.privateKey.getFullPathName()});
        juce::String modulus;
        runProgram ({"openssl", "rsa", "-in", pair.privateKey.getFullPathName(), "-noout", "-modulus"}, &modulus);
        // For example, exponent 65537 gives "10001". openssl prints "Modulus=…", so the text after
        // '=' is taken and lowercased.
        pair.publicKeyText = juce::String::toHexString (exponent) + "," +
                             modulus.fromFirstOccurrenceOf ("=", false, false).trim().toLowerCase();
    }
    return pair;
}

juce::String opensslSignature (const TestKeyPair& key, const juce::String& text, const juce::String& digest)
{
    // A unique name, so that signing one text never overwrites another's files.
    const auto input = keyFolder().getNonexistentChildFile ("text", ".txt", false);
    const auto output = input.withFileExtension (".sig");
    input.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    runProgram ({"openssl", "dgst", "-" + digest, "-sign", key.privateKey.getFullPathName(), "-out",
                 output.getFullPathName(), input.getFullPathName()});
    juce::MemoryBlock sig;
    output.loadFileAsData (sig);
    input.deleteFile();
    output.deleteFile();
    return juce::String::toHexString (sig.getData(), (int)sig.getSize(), 0);
}

juce::String signedManifest (const juce::String& json, const TestKeyPair& key)
{
    auto manifest = juce::JSON::parse (json);
    // The canonical text is taken before "signature" is added, from the manifest exactly as given.
    const auto canonical = vesk::UpdateCheck::manifestCanonical (manifest);
    manifest.getDynamicObject()->setProperty ("signature", opensslSignature (key, canonical));
    return juce::JSON::toString (manifest, true);
}

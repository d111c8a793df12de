// Reads arbitrary bytes as an update manifest, as the update check does with a response body: whatever
// comes in, the result keeps only addresses that pass the rules.
#include "services/UpdateCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto endpoints = vesk::ServiceEndpoints::builtIn();
    static const auto key = vesk::UpdateCheck::manifestPublicKey();

    const auto r = vesk::UpdateCheck::readManifestBytes (data, size, "1.21.0", endpoints, key);

    if (r.ok == r.latestVersion.isEmpty())
        std::abort();
    if (r.updateAvailable && !r.ok)
        std::abort();
    if (r.installerUrl.isEmpty() != r.installerSha256.isEmpty())
        std::abort();
    if (r.installerUrl.isNotEmpty() && !r.installerUrl.startsWith (endpoints.installerPrefix()))
        std::abort();
    for (const auto& page : {r.downloadUrl, r.notesUrl})
        if (page.isNotEmpty() && !vesk::UpdateCheck::isAcceptablePage (page, endpoints))
            std::abort();
    return 0;
}

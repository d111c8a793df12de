#pragma once

#include "services/HttpRequest.h"
#include "services/ServiceEndpoints.h"

#include <functional>
#include <memory>
#include <optional>

namespace vesk
{
/** Finds out on a thread of its own whether a newer release exists: fetches the signed update manifest,
    verifies its signature, keeps only the addresses that pass the rules, and hands one Result back to the
    message thread. */
class UpdateCheck : private juce::Thread
{
public:
    struct Result
    {
        bool ok = false;
        bool updateAvailable = false;
        juce::String latestVersion;
        juce::String downloadUrl;
        juce::String notesUrl;
        juce::String installerUrl;
        juce::String installerSha256;
        juce::int64 installerBytes = 0;
    };

    /** Requests go to the addresses of the environment at the time of each check. */
    UpdateCheck();

    /** Requests go to these addresses, and the manifest must be signed with this key's private half. */
    explicit UpdateCheck (ServiceEndpoints endpoints, juce::String publicKeyText = manifestPublicKey());

    /** Drops a result still to come (also one already posted), aborts a running request and waits for the
        thread. */
    ~UpdateCheck() override;

    /** Starts one check, unless one is running and has not handed its result over yet (then this call is
        dropped). onResult is called on the message thread. */
    void check (const juce::String& runningVersion, std::function<void (Result)> onResult);

    /** Whether a check is under way; once it is not, its result (if any) has been posted. */
    bool isChecking() const { return isThreadRunning(); }

    /** Whether version a is newer than version b (dotted numbers, leading "v"s ignored). */
    static bool isNewer (const juce::String& a, const juce::String& b);

    /** The text the manifest's signature covers. */
    static juce::String manifestCanonical (const juce::var& manifest);

    /** Whether the signed values are ones that manifestCanonical writes unambiguously: texts without control
        characters, installer names without "=", installer fields without "|", and sizes that are whole
        numbers of at least 0. A manifest that fails this fails its signature. */
    static bool canonicalIsUnambiguous (const juce::var& manifest);

    /** RSASSA-PKCS1-v1_5 with SHA-256 over the canonical text's UTF-8 bytes, under a 2048-bit key with public
        exponent 65537 given as "10001,<modulus in hexadecimal>". */
    static bool verifyManifestSignature (const juce::String& canonical, const juce::String& signatureHex,
                                         const juce::String& publicKeyText);

    /** The result a response body of at most maxManifestBytes gives: nothing unless it is UTF-8 text without
        a NUL. */
    static Result readManifestBytes (const void* data, size_t size, const juce::String& runningVersion,
                                     const ServiceEndpoints& endpoints, const juce::String& publicKeyText);

    /** The manifest object read from strict JSON text, nested at most maxManifestDepth levels; void when
        the text is anything else. */
    static juce::var parseManifest (const juce::String& body);

    /** The result a manifest body gives, signature and address rules applied. A manifest whose "version",
        "download", "notes" or installer "url" or "sha256" is given as anything but a text, or whose
        "version" is not one to four numbers of one to nine digits joined by dots, gives the failed
        check's default result; "bytes" counts only as a whole number. */
    static Result readManifest (const juce::String& body, const juce::String& runningVersion,
                                const ServiceEndpoints& endpoints, const juce::String& publicKeyText);

    /** Whether a page address may be opened: below the web site's or the download server's https root, in
        printable ASCII without blanks, quotes, backslash, "$" or "`". */
    static bool isAcceptablePage (const juce::String& address, const ServiceEndpoints& endpoints);

    /** The manifest-signing key built into the program. */
    static juce::String manifestPublicKey();

    static constexpr size_t maxManifestBytes = 64 * 1024;
    static constexpr int maxManifestDepth = 16;

private:
    void run() override;

    juce::CriticalSection lock;
    std::function<void (Result)> resultCallback;
    juce::String runningVersion;
    // From a check's start until its result is handed over; the thread lives on a little after that.
    bool checking = false;

    // Read and cleared on the message thread only: a result posted before destruction finds it false.
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    const std::optional<ServiceEndpoints> fixedEndpoints;
    const juce::String publicKey;
    HttpRequest request;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
} // namespace vesk

#pragma once

#include "services/HttpRequest.h"
#include "services/ServiceEndpoints.h"

#include <functional>
#include <optional>

namespace vesk
{
/** Carries out one upgrade: downloads the installer named by a verified manifest on a worker, into the
    user's private updates folder, tests it against the manifest's SHA-256 digest, throws it away when that
    differs, and otherwise starts exactly that file. Every step is reported on the message thread. */
class InstallerUpdate
{
public:
    struct Status
    {
        int state = 0; // 0 downloading, 1 verifying, 2 launching, 3 done, 4 failed
        double progress = 0.0;
        juce::String message;
    };

    /** Downloads are accepted only below the installer address of the environment's endpoints. */
    InstallerUpdate();
    explicit InstallerUpdate (ServiceEndpoints endpoints);

    /** Stops a running download and waits for its worker; no report arrives afterwards. */
    ~InstallerUpdate();

    /** Starts an attempt, replacing any earlier one. expectedBytes is the installer's size from the manifest,
        0 or less when it gave none; a size over maxInstallerBytes fails as an incomplete download. Message
        thread. */
    void start (const juce::String& installerUrl, const juce::String& sha256, const juce::String& version,
                juce::int64 expectedBytes, std::function<void (Status)> onStatus);

    /** Stops the download and deletes the target file; reports nothing. Message thread. */
    void cancel();

    /** Where the installer is written. Once an attempt reports done, the owner takes the file out of this
        object by setting this to an empty File, so that cancel no longer deletes it. */
    juce::File targetFile;

    static bool canCloseForInstall();
    static void closeForInstall (const juce::File& installer);

    /** <cache>/Brennik/Updates, <cache> being $XDG_CACHE_HOME when that is an absolute path, else ~/.cache;
        created private to this user, or an empty File when that cannot be had safely. */
    static juce::File updatesDirectory();

    /** The installer's file name: the address's last segment when it is made of letters, digits, ".", "_" and
        "-" only (and is not "." or ".."), else "Brennik-<version>-installer" under the same rule. */
    static juce::String installerFileName (const juce::String& installerUrl, const juce::String& version);

    /** The SHA-256 of a file's content as lower-case hexadecimal; empty when it cannot be read, or when
        shouldStop, asked before each read, returns true. */
    static juce::String sha256OfFile (const juce::File& file, std::function<bool()> shouldStop = {});

    static constexpr juce::int64 maxInstallerBytes = (juce::int64)512 * 1024 * 1024;

    static inline const juce::String startFailed{"Could not start the download."};
    static inline const juce::String incomplete{"The download did not complete."};
    static inline const juce::String checksumFailed{
        "The download did not match the expected checksum, so it was discarded."};
    static inline const juce::String launchFailed{"Could not open the installer."};

private:
    class Download;

    void report (const Status& status);
    void downloadEnded (bool complete, const juce::String& digest);
    void fail (const juce::String& message, bool deleteFile);

    std::unique_ptr<Download> download;
    juce::String expectedSha256;
    juce::String version;
    std::function<void (Status)> onStatus;
    const std::optional<ServiceEndpoints> fixedEndpoints;
    int attempt = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InstallerUpdate)
    JUCE_DECLARE_NON_COPYABLE (InstallerUpdate)
};
} // namespace vesk

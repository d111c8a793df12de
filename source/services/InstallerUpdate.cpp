/*
 * Downloads an installer on a worker thread into a new file in a private cache folder, hashes it,
 * and then either starts it or leaves it for the owner to close the application. start works out
 * the target path, removes any stale file there and starts a Download thread. The thread sends its
 * results back through a poster that queues calls on the message thread and drops them once this
 * object is gone or a newer attempt has begun. downloadEnded takes the worker's outcome, deletes
 * the file on failure or on a digest mismatch, and reports state 2 and then 3, or state 4 with a
 * message. cancel and the destructor destroy the Download, which cancels its request and waits for
 * its thread to end.
 */
#include "services/InstallerUpdate.h"

#include "chipimport/ExportFiles.h"
#include "services/ProcessLauncher.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace
{
// Reads through to another stream until a stop is asked for, then reads as if at its end.
class StoppableInputStream : public juce::InputStream
{
public:
    // The source is held by reference, so it must outlive this stream; an empty stop function
    // means reads simply pass through.
    StoppableInputStream (juce::InputStream& source, std::function<bool()> stop)
        : in (source)
        , shouldStop (std::move (stop))
    {
    }

    bool stopped() const { return wasStopped; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return wasStopped || in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* dest, int bytes) override
    {
        // The stop latches: once asked and true, later reads return 0 without asking again, and
        // isExhausted turns true, so a reader looping to the end stops.
        if (!wasStopped && shouldStop != nullptr && shouldStop())
            wasStopped = true;
        return wasStopped ? 0 : in.read (dest, bytes);
    }

private:
    juce::InputStream& in;
    std::function<bool()> shouldStop;
    bool wasStopped = false;
};

// Since "/" is not among the allowed characters, a name that passes cannot leave its folder. For
// example, "setup-1.2.run" passes, while "a b" and ".." fail.
bool isSafeFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." &&
           name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}
} // namespace

class InstallerUpdate::Download : public juce::Thread
{
public:
    using Post = std::function<void (std::function<void (InstallerUpdate&)>)>;

    Download (juce::String address, juce::File target, juce::int64 bytes, ServiceEndpoints endpoints, Post poster)
        : juce::Thread ("brennik-installer")
        , url (std::move (address))
        , file (std::move (target))
        , expectedBytes (bytes)
        , limits (std::move (endpoints))
        , postToOwner (std::move (poster))
    {
        // The whole request may take long; a stalled one still ends by the connection's own time-outs.
        limits.requestLimitMs = 60 * 60 * 1000;
    }

    // The request is cancelled first so that a blocked read returns -1 at once. stopThread(-1)
    // then also raises threadShouldExit, which ends hashing, and waits with no time limit for run
    // to return.
    ~Download() override
    {
        request.cancel();
        stopThread (-1);
    }

    HttpRequest request;

private:
    void run() override
    {
        // The request is closed whether or not the fetch succeeded, before any result is posted.
        const bool complete = fetch();
        request.close();
        if (!complete)
        {
            ::unlink (file.getFullPathName().toRawUTF8());
            postToOwner ([] (InstallerUpdate& u) { u.downloadEnded (false, {}); });
            return;
        }

        // State 1 (verifying) is reported before hashing, which can take a while for a large file.
        postToOwner ([] (InstallerUpdate& u) { u.report ({1, 1.0, {}}); });
        const auto digest = sha256OfFile (file, [this] { return threadShouldExit(); });
        // Exiting means the owner is gone or has moved to a new attempt, so the file is removed
        // and nothing is posted.
        if (threadShouldExit())
        {
            ::unlink (file.getFullPathName().toRawUTF8());
            return;
        }
        postToOwner ([digest] (InstallerUpdate& u) { u.downloadEnded (true, digest); });
    }

    // Examples: expected 1000 and announced 1000 give a limit of 1000 and a total of 1000.
    // Expected 0 and announced -1 give the 512 MiB cap and a total of -1. Expected 600 MiB is over
    // the cap and is refused. Expected 1000 with announced 999 is refused as a mismatch.
    bool fetch()
    {
        if (!request.open (url, limits) || request.status() != 200)
            return false;

        const auto announced = request.announcedLength();
        // The manifest's size may lower the cap, never raise it: an installer it says is larger is refused
        // at once, like one whose announced size is over the cap.
        const auto limit = expectedBytes > 0 ? juce::jmin (expectedBytes, maxInstallerBytes) : maxInstallerBytes;
        if (expectedBytes > limit || announced > limit ||
            (expectedBytes > 0 && announced >= 0 && announced != expectedBytes))
            return false;
        const auto total = expectedBytes > 0 ? expectedBytes : announced;

        // O_EXCL fails if anything already has this name, and O_NOFOLLOW refuses a link, so only a
        // newly created file is written, with mode 0600.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               S_IRUSR | S_IWUSR);
        if (fd < 0)
            return false;

        juce::HeapBlock<char> buffer (bufferSize);
        juce::int64 received = 0;
        // Starting 1000 ms in the past makes the first chunk post a progress report at once.
        auto lastReport = juce::Time::getMillisecondCounter() - 1000;
        bool ok = true;
        for (;;)
        {
            const auto n = request.read (buffer.get(), bufferSize);
            if (n <= 0)
            {
                // Only a clean end of body (0) counts as success; -1 means the request failed or
                // was cancelled.
                ok = n == 0;
                break;
            }
            received += n;
            // The count is checked before writing, so a chunk that crosses the limit is never
            // written.
            if (received > limit || !writeAll (fd, buffer.get(), (size_t)n))
            {
                ok = false;
                break;
            }

            const auto now = juce::Time::getMillisecondCounter();
            // Progress posts are limited to one every 50 ms, so fast reads do not flood the
            // message queue.
            if (now - lastReport >= 50)
            {
                lastReport = now;
                // With no known size, progress is sent as -1.0.
                const double p = total > 0 ? (double)received / (double)total : -1.0;
                postToOwner ([p] (InstallerUpdate& u) { u.report ({0, p, {}}); });
            }
        }

        if (::close (fd) != 0)
            ok = false;
        // When the manifest gave a size, a body that ended cleanly but short still fails here.
        return ok && !threadShouldExit() && (expectedBytes <= 0 || received == expectedBytes);
    }

    // ::write may write less than asked, so the loop continues from where the last call stopped; a
    // return of 0 or -1 ends it as a failure.
    static bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::write (fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= (size_t)n;
        }
        return true;
    }

    static constexpr int bufferSize = 64 * 1024;

    const juce::String url;
    const juce::File file;
    const juce::int64 expectedBytes;
    ServiceEndpoints limits;
    const Post postToOwner;
};

// With no fixed endpoints, start reads the environment's endpoints each time it is called.
InstallerUpdate::InstallerUpdate() = default;

InstallerUpdate::InstallerUpdate (ServiceEndpoints endpoints)
    : fixedEndpoints (std::move (endpoints))
{
}

InstallerUpdate::~InstallerUpdate()
{
    // Clearing the weak reference first makes every queued report find no owner. Resetting the
    // download then waits for the worker.
    masterReference.clear();
    download.reset();
}

void InstallerUpdate::start (const juce::String& installerUrl, const juce::String& sha256,
                             const juce::String& newVersion, juce::int64 expectedBytes,
                             std::function<void (Status)> statusCallback)
{
    // The earlier worker is stopped and joined before any state changes. Incrementing attempt
    // makes its queued reports no-ops.
    download.reset();
    ++attempt;
    onStatus = std::move (statusCallback);
    // Lower case matches the hexadecimal digest the worker produces, so the comparison in
    // downloadEnded is exact.
    expectedSha256 = sha256.toLowerCase();
    version = newVersion;

    const auto endpoints = fixedEndpoints.has_value() ? *fixedEndpoints : ServiceEndpoints::fromEnvironment();
    const auto folder = updatesDirectory();
    targetFile =
        folder == juce::File() ? juce::File() : folder.getChildFile (installerFileName (installerUrl, newVersion));

    // A leftover file of the same name is removed so that the O_EXCL open can create it. If it
    // cannot be removed, the exists check below fails the start.
    if (targetFile != juce::File())
        ::unlink (targetFile.getFullPathName().toRawUTF8());

    // The address must begin with installerPrefix, that is downloadRoot + "releases/".
    // isSymbolicLink also catches a dangling link, which exists does not report.
    if (targetFile == juce::File() || !installerUrl.startsWith (endpoints.installerPrefix()) || targetFile.exists() ||
        targetFile.isSymbolicLink())
    {
        fail (startFailed, false);
        return;
    }

    // Reports from the worker run on the message thread only while this attempt of this object lives.
    juce::WeakReference<InstallerUpdate> self (this);
    const int thisAttempt = attempt;
    auto poster = [self, thisAttempt] (std::function<void (InstallerUpdate&)> call)
    {
        juce::MessageManager::callAsync (
            [self, thisAttempt, call]
            {
                if (auto* owner = self.get(); owner != nullptr && owner->attempt == thisAttempt)
                    call (*owner);
            });
    };

    // The Download receives its own copies of the address, path, size and endpoints, so start's
    // locals may go away.
    download = std::make_unique<Download> (installerUrl, targetFile, expectedBytes, endpoints, std::move (poster));
    if (!download->startThread())
    {
        download.reset();
        fail (startFailed, false);
        return;
    }
    // This report comes only after the thread has started; a failed start reports state 4 instead.
    report ({0, 0.0, {}});
}

void InstallerUpdate::cancel()
{
    // Resetting the download joins the worker, and incrementing attempt discards reports it has
    // already queued. The file is deleted unless the owner has cleared targetFile.
    download.reset();
    ++attempt;
    if (targetFile != juce::File())
        ::unlink (targetFile.getFullPathName().toRawUTF8());
}

void InstallerUpdate::report (const Status& status)
{
    if (onStatus != nullptr)
        onStatus (status);
}

void InstallerUpdate::fail (const juce::String& message, bool deleteFile)
{
    if (deleteFile && targetFile != juce::File())
        ::unlink (targetFile.getFullPathName().toRawUTF8());
    // State 4 always carries one of the fixed messages.
    report ({4, 0.0, message});
}

void InstallerUpdate::downloadEnded (bool complete, const juce::String& digest)
{
    // The worker posted this as its last step, so joining it here waits only for run to return.
    download.reset();

    if (!complete)
    {
        fail (incomplete, true);
        return;
    }

    // An empty digest, which is what a stopped or unreadable hash gives, never counts as a match,
    // even against an empty expected value.
    if (digest.isEmpty() || digest != expectedSha256)
    {
        fail (checksumFailed, true);
        return;
    }

    report ({2, 1.0, {}});

    // When no JUCE application factory is set, this object cannot quit the app, so it launches the
    // installer itself. Otherwise the file is left for closeForInstall.
    if (!canCloseForInstall())
    {
        const auto path = targetFile.getFullPathName();
        // The mode becomes 0700, giving the owner alone the right to run it, before it is passed
        // as argv[0] with no arguments.
        if (::chmod (path.toRawUTF8(), S_IRWXU) != 0 || !ProcessLauncher::launch ({path}))
        {
            fail (launchFailed, false);
            return;
        }
    }

    report ({3, 1.0, {}});
}

bool InstallerUpdate::canCloseForInstall()
{
    // True only when the JUCE application factory pointer is set.
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

void InstallerUpdate::closeForInstall (const juce::File&)
{
    if (canCloseForInstall())
        juce::JUCEApplicationBase::quit();
}

juce::File InstallerUpdate::updatesDirectory()
{
    // A relative or empty XDG_CACHE_HOME is ignored, and ~/.cache is used in its place.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto cache = xdg.startsWithChar ('/')
                           ? juce::File (xdg)
                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");

    // Both levels are our own: a link planted under either name is refused, not followed.
    if (!cache.isDirectory() && !cache.createDirectory())
        return {};
    const auto brennik = ownPrivateFolder (cache.getChildFile ("Brennik"));
    if (brennik == juce::File())
        return {};
    // An empty File results whenever either folder level cannot be had, which start treats as a
    // failure.
    return ownPrivateFolder (brennik.getChildFile ("Updates"));
}

juce::String InstallerUpdate::installerFileName (const juce::String& installerUrl, const juce::String& newVersion)
{
    // The query and fragment are cut first, so ".../releases/setup-2.0.run?x=1#y" gives
    // "setup-2.0.run". An address ending in "/" leaves an empty segment and falls back.
    const auto path = installerUrl.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto last = path.fromLastOccurrenceOf ("/", false, false);
    if (isSafeFileName (last))
        return last;

    const auto fallback = "Brennik-" + newVersion + "-installer";
    // A version such as "2.0 beta" fails the rule, so the generic name is used.
    return isSafeFileName (fallback) ? fallback : juce::String ("Brennik-installer");
}

juce::String InstallerUpdate::sha256OfFile (const juce::File& file, std::function<bool()> shouldStop)
{
    juce::FileInputStream in (file);
    // An unreadable file gives an empty digest, which downloadEnded rejects.
    if (in.failedToOpen())
        return {};

    // The hash reads 64 bytes a call; a buffer keeps that from becoming a system call each. The stop
    // is asked for at each of those reads, so even a file at the size limit stops at once.
    juce::BufferedInputStream buffered (in, 1 << 20);
    StoppableInputStream stoppable (buffered, std::move (shouldStop));
    const auto digest = juce::SHA256 (stoppable).toHexString();
    // A partial hash is discarded so it can never be compared as if it were the whole file.
    return stoppable.stopped() ? juce::String() : digest;
}
} // namespace vesk

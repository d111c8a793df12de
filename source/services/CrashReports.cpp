/*
 * Lists, reads and uploads crash files, and stores the user's choice never to send them.
 * sendReportAsync gives a worker a body builder that runs readReport and reportBody there, plus a
 * status callback that deletes the file only after a 2xx answer. readReport repeats the file
 * checks on the opened descriptor, so they apply to the file actually read. The declined flag
 * lives in its own properties file, opened afresh on each call.
 */
#include "services/CrashReports.h"

#include "services/BackgroundServices.h"

#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::crash
{
namespace
{
juce::PropertiesFile::Options consentOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "crash-reporting";
    options.folderName = "Brennik";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

// A regular file with no other name: a link (symbolic or hard) may lead to a file that is not a
// crash report at all.
bool isPlainFile (const struct stat& info)
{
    // st_nlink == 1 rejects a file that also has a hard link elsewhere.
    return S_ISREG (info.st_mode) && info.st_nlink == 1;
}

bool isPlainFile (const juce::File& f)
{
    struct stat info = {};
    // lstat reports a symbolic link as itself, so a link fails S_ISREG here.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && isPlainFile (info);
}
} // namespace

juce::Array<juce::File> pendingReports()
{
    juce::Array<juce::File> reports;
    for (const auto& f : crashDirectory().findChildFiles (juce::File::findFiles, false, "crash-*.txt"))
        if (isPlainFile (f))
            reports.add (f);
    // The names embed YYYYMMDD-HHMMSS, so sorting by path puts the oldest report first.
    reports.sort();
    return reports;
}

bool sendingDeclined()
{
    juce::PropertiesFile file (consentOptions());
    return file.getBoolValue ("declined", false);
}

void setSendingDeclined (bool declined)
{
    juce::PropertiesFile file (consentOptions());
    file.setValue ("declined", declined);
    file.saveIfNeeded();
}

std::optional<juce::String> readReport (const juce::File& report)
{
    // O_NONBLOCK: a FIFO planted under a crash file's name must not hold the worker.
    const int fd = ::open (report.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // This also covers a symbolic link in the final path component, which O_NOFOLLOW refuses.
    if (fd < 0)
        return std::nullopt;

    struct stat info = {};
    // Checks the descriptor itself rather than the path, so a file swapped since pendingReports is
    // still rejected.
    if (::fstat (fd, &info) != 0 || !isPlainFile (info))
    {
        ::close (fd);
        return std::nullopt;
    }

    juce::MemoryBlock data (maxReportBytes);
    size_t got = 0;
    // read may return fewer bytes than asked, so it loops. It stops at end of file (0) or an error
    // (-1), keeping what was already read, and never reads past maxReportBytes.
    while (got < maxReportBytes)
    {
        const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, maxReportBytes - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    ::close (fd);

    auto text = juce::String::createStringFromData (data.getData(), (int)got);
    // The character limit applies after decoding, so a 256 KiB file of ASCII is still cut to 65536
    // characters.
    if (text.length() > maxReportCharacters)
        text = text.substring (0, maxReportCharacters);
    return text;
}

juce::String reportBody (const juce::String& reportText, const juce::String& version)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", version);
    object->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    object->setProperty ("report", reportText);
    // true puts the JSON on one line; 15 is the number of decimal places kept for numbers.
    return juce::JSON::toString (juce::var (object), true, 15);
}

void sendReportAsync (const juce::File& report, const juce::String& version)
{
    sendReportAsync (report, version, ServiceEndpoints::fromEnvironment());
}

void sendReportAsync (const juce::File& report, const juce::String& version, const ServiceEndpoints& endpoints)
{
    auto* services = BackgroundServices::getInstance();
    if (services == nullptr)
        return;

    services->postJson (
        endpoints.crashUrl,
        [report, version]() -> std::optional<juce::String>
        {
            if (const auto text = readReport (report))
                return reportBody (*text, version);
            return std::nullopt;
        },
        "brennik-crash/1.0", endpoints,
        [report] (int status)
        {
            // Any other status, including 0 when no answer came, keeps the file so a later attempt
            // can send it.
            if (status >= 200 && status < 300)
                ::unlink (report.getFullPathName().toRawUTF8());
        });
}
} // namespace vesk::crash

#include "presets/XmlFileIO.h"

#include "engine/RegularFile.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{
namespace xmlfile
{
namespace
{
constexpr const char* temporaryMark = ".tmp-";

bool declaresDocumentType (const juce::String& text)
{
    // Only a "<!" can open a declaration, so the keyword comparison runs at those places alone.
    for (auto start = text.indexOf ("<!"); start >= 0; start = text.indexOf (start + 2, "<!"))
    {
        const auto keyword = text.substring (start + 2, start + 9);
        if (keyword.startsWithIgnoreCase ("DOCTYPE") || keyword.startsWithIgnoreCase ("ENTITY"))
            return true;
    }
    return false;
}

// The parser loops forever on a processing instruction followed by text inside an element,
// so none is accepted after the XML declaration.
bool hasProcessingInstruction (const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);
    return body.contains ("<?");
}

// Well-formed UTF-8 in its shortest form. The framework's own check lets overlong forms
// through, and its strings then miscount their bytes when copied.
bool isStrictUtf8 (const juce::uint8* p, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const auto c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 value = 0, minimum = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, value = c & 0x1fu, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, value = c & 0x0fu, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, value = c & 0x07u, minimum = 0x10000;
        else
            return false;

        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3fu);
        }
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// The framework's parser recurses once per element level, so a deep enough document overflows
// the stack. Before parsing, the text is walked the way that parser reads it and its nesting
// depth measured. Anything the walk does not follow exactly the same way (an entity other than
// the predefined and numeric ones, markup inside a tag, an unquoted value, an unterminated
// comment) is refused rather than guessed at: such text never comes from our own writers.
class NestingScan
{
public:
    explicit NestingScan (const juce::String& text)
        : p (text.getCharPointer())
    {
    }

    // The deepest level of elements whose content the parser would read, or -1 when the text
    // holds something this walk does not follow or passes maxDepth.
    int measure (int maxDepth)
    {
        int depth = 0, deepest = 0;
        bool rootSeen = false;
        while (!p.isEmpty())
        {
            const auto c = *p;
            if (c == '&')
            {
                if (!skipEntity())
                    return -1;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (!skipPast ("-->", 4))
                    return -1;
            }
            else if (startsWith ("<?"))
            {
                if (!skipPast ("?>", 2))
                    return -1;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (!skipPast ("]]>", 9))
                    return -1;
            }
            else if (p[1] == '/')
            {
                if (depth == 0 || !skipPast (">", 2))
                    return -1;
                if (--depth == 0)
                    return deepest; // the parser stops after the root element
            }
            else
            {
                ++p;
                const auto opened = readStartTag();
                if (opened < 0)
                    return -1;
                rootSeen = true;
                if (opened == 0)
                {
                    if (depth == 0)
                        return deepest;
                    continue;
                }
                if (++depth > maxDepth)
                    return -1;
                deepest = std::max (deepest, depth);
            }
        }
        return rootSeen && depth == 0 ? deepest : -1;
    }

private:
    // The parser's own rule for names: ASCII letters and digits, "_-:." and, from U+00A0 on,
    // whatever the C library calls a letter or digit.
    static bool isNameChar (juce::juce_wchar c)
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit ((char)c) || c == '_' || c == '-' || c == ':' || c == '.';
        if (c < 0xa0)
            return false;
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* s) const
    {
        auto q = p;
        for (; *s != 0; ++s, ++q)
            if (*q != (juce::juce_wchar) (unsigned char)*s)
                return false;
        return true;
    }

    // Moves past the first occurrence of end after skip characters; false when there is none.
    bool skipPast (const char* end, int skip)
    {
        p += skip;
        const auto at = p.indexOf (juce::CharPointer_ASCII (end));
        if (at < 0)
            return false;
        p += at + (int)std::strlen (end);
        return true;
    }

    void skipWhitespace()
    {
        while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    bool skipName()
    {
        if (!isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    // The predefined entities (in any letter case, as the parser reads them) and character
    // references of the lengths the parser takes.
    bool skipEntity()
    {
        ++p;
        for (const char* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const auto length = (int)std::strlen (name);
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }
        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9');
            if (!isDigit || digits >= (hex ? 8 : 12))
                return false;
        }
        ++p;
        return digits > 0;
    }

    bool skipQuotedValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        while (*p != quote)
        {
            if (p.isEmpty() || *p == '<')
                return false;
            if (*p == '&')
            {
                if (!skipEntity())
                    return false;
                continue;
            }
            ++p;
        }
        ++p;
        return true;
    }

    // After the '<' of a start tag: 1 when the element has content, 0 when it closes itself,
    // -1 when the tag is not one this walk follows.
    int readStartTag()
    {
        if (!skipName())
            return -1;
        for (;;)
        {
            skipWhitespace();
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                return 0;
            }
            if (*p == '>')
            {
                ++p;
                return 1;
            }
            if (!skipName())
                return -1;
            skipWhitespace();
            if (*p != '=')
                return -1;
            ++p;
            skipWhitespace();
            if (!skipQuotedValue())
                return -1;
        }
    }

    juce::String::CharPointerType p;
};

enum class Utf16
{
    no,
    withMark,
    littleEndian, // without a byte-order mark
    bigEndian
};

// UTF-16 is told by its byte-order mark or, without one, by its first character "<" in two bytes,
// as XML's own detection rule does; a NUL beside the "<" is never UTF-8 XML.
Utf16 utf16Form (const juce::uint8* data, size_t size)
{
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) ||
                      juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return Utf16::withMark;
    if (size >= 2 && data[0] == '<' && data[1] == 0)
        return Utf16::littleEndian;
    if (size >= 2 && data[0] == 0 && data[1] == '<')
        return Utf16::bigEndian;
    return Utf16::no;
}

// Surrogate pairs become one character and a lone surrogate the replacement character; the text ends
// at a NUL unit or at its last whole unit.
juce::String decodeUtf16 (const juce::uint8* data, size_t size, Utf16 form)
{
    const bool little = form == Utf16::littleEndian ||
                        (form == Utf16::withMark && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
    const auto unitAt = [data, little] (size_t i) -> juce::juce_wchar
    { return little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]; };

    std::vector<juce::juce_wchar> wide;
    wide.reserve (size / 2 + 1);
    for (size_t i = form == Utf16::withMark ? 2 : 0; i + 1 < size; i += 2)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;
        if (c >= 0xd800 && c < 0xdc00 && i + 3 < size && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) < 0xe000)
        {
            c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00);
            i += 2;
        }
        else if (c >= 0xd800 && c < 0xe000)
        {
            c = 0xfffd;
        }
        wide.push_back (c);
    }
    wide.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}

juce::String decodeText (const juce::uint8* data, size_t size)
{
    if (const auto form = utf16Form (data, size); form != Utf16::no)
        return decodeUtf16 (data, size, form);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        data += 3, size -= 3;

    const auto* start = reinterpret_cast<const char*> (data);
    if (isStrictUtf8 (data, size))
        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    // Anything else is taken as Windows-1252 text, one character per byte.
    std::vector<juce::juce_wchar> wide;
    wide.reserve (size + 1);
    for (size_t i = 0; i < size; ++i)
        wide.push_back (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (data[i]));
    wide.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = diskCalls().write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// The endings of the files whose temporary files are ours: preset, favourites and settings files,
// and the single-preset and bank files of an export, named as the file chooser proposes.
const char* const temporaryTargetEndings[] = {".xml", ".veskpreset", ".veskbank"};

constexpr int randomDigits = 12;
constexpr int timeDigits = 8; // seconds since 1970 from mid-1978 until 2106

juce::File temporarySibling (const juce::File& target)
{
    // A leading dot and a suffix after ".xml" keep a leftover from a crash out of the library.
    // The target's name is cut so that the whole name fits the file system however long it is.
    // The process id keeps processes forked with the same random generator apart: a batch of
    // them holds many temporary names at once. It and the time also tell a later reader whether
    // the file may still be written to (isAbandonedTemporary).
    const auto random = juce::Random::getSystemRandom().nextInt64() & 0xffffffffffffLL;
    const auto suffix = juce::String::toHexString ((int)::getpid()) + "-" +
                        juce::String::toHexString ((juce::int64)::time (nullptr)) + "-" +
                        juce::String::toHexString (random).paddedLeft ('0', randomDigits);
    const auto kept = cutToBytes (target.getFileName(), maxFileNameBytes - 1 - 5 - (size_t)suffix.length());
    return juce::File (target.getParentDirectory().getFullPathName() + "/." + kept + temporaryMark + suffix);
}

// The process id and the time of writing (-1 when the name does not carry it) of a temporary
// file's name; nothing when the name is not one.
struct TemporaryName
{
    pid_t process;
    juce::int64 written;
};

// Lower-case hexadecimal digits, as toHexString writes them; without a leading zero unless padded.
bool isHexField (const juce::String& field, int minDigits, int maxDigits, bool padded)
{
    return field.length() >= minDigits && field.length() <= maxDigits && field.containsOnly ("0123456789abcdef") &&
           (padded || !field.startsWithChar ('0'));
}

// Only the names temporarySibling gives, now or in its older form without the time: anything else
// is a user's file, however close its name comes.
std::optional<TemporaryName> readTemporaryName (const juce::String& name)
{
    const int mark = name.lastIndexOf (temporaryMark);
    if (!name.startsWithChar ('.') || mark < 2)
        return std::nullopt;

    // The target's name in full, or cut to fill the longest name the file system takes.
    const auto target = name.substring (1, mark);
    const bool cut = name.getNumBytesAsUTF8() + 3 >= maxFileNameBytes;
    if (!cut && std::none_of (std::begin (temporaryTargetEndings), std::end (temporaryTargetEndings),
                              [&target] (const char* ending)
                              { return target.endsWith (ending) && target.length() > (int)std::strlen (ending); }))
        return std::nullopt;

    const auto fields =
        juce::StringArray::fromTokens (name.substring (mark + (int)std::strlen (temporaryMark)), "-", "");
    if (fields.size() != 2 && fields.size() != 3)
        return std::nullopt;
    const bool withTime = fields.size() == 3;
    if (!isHexField (fields[0], 1, 8, false) ||
        !isHexField (fields[fields.size() - 1], randomDigits, randomDigits, true) ||
        (withTime && !isHexField (fields[1], timeDigits, timeDigits, false)))
        return std::nullopt;

    const auto process = fields[0].getHexValue64();
    if (process <= 0 || process > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return TemporaryName{(pid_t)process, withTime ? fields[1].getHexValue64() : -1};
}

// Whether a process of that id runs on this machine (one of another user's counts).
bool processRuns (pid_t process)
{
    return ::kill (process, 0) == 0 || errno == EPERM;
}

// The error of a failed call, kept through the cleaning up after it.
class KeptError
{
public:
    KeptError()
        : error (errno)
    {
    }
    ~KeptError() { errno = error; }

    KeptError (const KeptError&) = delete;
    KeptError& operator= (const KeptError&) = delete;

private:
    int error;
};

// Errors that say a file system does not offer a way of making a name, as opposed to a real failure.
bool isUnsupported (int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

NewFile createByRenaming (const juce::File& temp, const juce::File& target)
{
    if (::renameat2 (AT_FDCWD, temp.getFullPathName().toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(),
                     RENAME_NOREPLACE) == 0)
        return NewFile::written;
    return errno == EEXIST ? NewFile::taken : isUnsupported (errno) ? NewFile::unsupported : NewFile::failed;
}

NewFile createByLinking (const juce::File& temp, const juce::File& target)
{
    if (::link (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return NewFile::written;
    }
    return errno == EEXIST ? NewFile::taken : isUnsupported (errno) ? NewFile::unsupported : NewFile::failed;
}

// The last resort, for file systems without either: the document is written straight into a
// name that is created exclusively. A failure part-way removes the name again.
NewFile createExclusively (const char* data, size_t size, const juce::File& target)
{
    const auto* path = target.getFullPathName().toRawUTF8();
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? NewFile::taken : NewFile::failed;

    const bool written = writeAll (fd, data, size) && diskCalls().fsync (fd) == 0;
    if (::close (fd) == 0 && written)
        return NewFile::written;
    const KeptError error;
    ::unlink (path);
    return NewFile::failed;
}
} // namespace

juce::File writeTemporary (const juce::XmlElement& root, const juce::File& target, bool sync)
{
    if (target.getFullPathName().isEmpty())
        return {};

    const auto text = root.toString();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto temp = temporarySibling (target);
        const auto* tempPath = temp.getFullPathName().toRawUTF8();
        const int fd = ::open (tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        const bool written =
            writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) && (!sync || diskCalls().fsync (fd) == 0);
        if (::close (fd) == 0 && written)
            return temp;
        const KeptError error;
        ::unlink (tempPath);
        return {};
    }
    return {};
}

NewFile placeTemporary (const juce::File& temp, const juce::File& target, NewFileMethod method)
{
    auto outcome = NewFile::unsupported;
    if (method == NewFileMethod::rename)
        outcome = createByRenaming (temp, target);
    if (outcome == NewFile::unsupported && method != NewFileMethod::exclusiveCreate)
        outcome = createByLinking (temp, target);
    if (outcome == NewFile::unsupported)
    {
        juce::MemoryBlock data;
        outcome = temp.loadFileAsData (data)
                      ? createExclusively (static_cast<const char*> (data.getData()), data.getSize(), target)
                      : NewFile::failed;
        if (outcome == NewFile::written)
            ::unlink (temp.getFullPathName().toRawUTF8());
    }
    if (outcome == NewFile::failed)
    {
        const KeptError error;
        ::unlink (temp.getFullPathName().toRawUTF8());
    }
    return outcome;
}

bool isTemporaryName (const juce::String& name)
{
    return readTemporaryName (name).has_value();
}

bool isAbandonedTemporary (const juce::File& file, juce::int64 nowSeconds)
{
    const auto name = readTemporaryName (file.getFileName());
    struct stat info
    {
    };
    if (!name.has_value() || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;
    // The file's own time counts as well as the one its name carries: a name alone proves nothing.
    const auto old = [nowSeconds] (juce::int64 written) { return nowSeconds - written > maxWriteSeconds; };
    return old ((juce::int64)info.st_mtime) && (name->written < 0 || old (name->written)) &&
           !processRuns (name->process);
}

DiskCalls& diskCalls()
{
    static DiskCalls calls{::write, ::fsync, ::syncfs, regularfile::readPrefix};
    return calls;
}

bool withinNestingLimit (const juce::String& text)
{
    return NestingScan (text).measure (maxNestingDepth) >= 0;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // The parser also accepts a document cut off inside its first tag; such text never ends in '>'.
    if (declaresDocumentType (text) || hasProcessingInstruction (text) || !text.trimEnd().endsWithChar ('>'))
        return nullptr;
    if (!withinNestingLimit (text))
        return nullptr;

    // The parser carries on past many errors; anything it had to complain about is refused.
    juce::XmlDocument doc (text);
    auto root = doc.getDocumentElement();
    if (doc.getLastParseError().isNotEmpty())
        return nullptr;
    return root;
}

size_t lengthWithoutTrailingNuls (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr)
        return 0;

    if (utf16Form (bytes, size) == Utf16::no)
    {
        while (size > 0 && bytes[size - 1] == 0)
            --size;
        return size;
    }

    // Whole code units only: a trailing zero byte may be the high half of the last character.
    if (size % 2 != 0 && bytes[size - 1] == 0)
        --size;
    while (size >= 2 && bytes[size - 1] == 0 && bytes[size - 2] == 0)
        size -= 2;
    return size;
}

std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    return parseText (decodeText (static_cast<const juce::uint8*> (data), size));
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes)
{
    // One byte past the limit is read, so a file that is (or has grown) too large is noticed.
    const auto bytes = diskCalls().readFile (file, (size_t)std::max<juce::int64> (maxBytes, 0) + 1);
    if (!bytes.has_value() || (juce::int64)bytes->getSize() > maxBytes)
        return nullptr;
    return parseBytes (bytes->getData(), bytes->getSize());
}

bool writeAtomically (const juce::XmlElement& root, const juce::File& target)
{
    if (target.isDirectory())
        return false;
    const auto temp = writeTemporary (root, target, true);
    if (temp == juce::File())
        return false;
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    ::unlink (temp.getFullPathName().toRawUTF8());
    return false;
}

NewFile writeNew (const juce::XmlElement& root, const juce::File& target, NewFileMethod method)
{
    if (method == NewFileMethod::exclusiveCreate)
    {
        const auto text = root.toString();
        return createExclusively (text.toRawUTF8(), text.getNumBytesAsUTF8(), target);
    }

    const auto temp = target.isDirectory() ? juce::File() : writeTemporary (root, target, true);
    if (temp == juce::File())
        return NewFile::failed;
    const auto outcome = placeTemporary (temp, target, method);
    if (outcome == NewFile::taken)
        ::unlink (temp.getFullPathName().toRawUTF8());
    return outcome;
}

double readNumber (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto mantissa = trimmed.initialSectionContainingOnly ("+-0123456789.");
    const auto rest = trimmed.substring (mantissa.length());
    if (rest.startsWithIgnoreCase ("e"))
    {
        auto exponent = rest.substring (1);
        const bool negativeExponent = exponent.startsWithChar ('-');
        if (negativeExponent || exponent.startsWithChar ('+'))
            exponent = exponent.substring (1);
        if (exponent.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0").length() > 6)
        {
            const bool zero = !mantissa.containsAnyOf ("123456789");
            if (negativeExponent || zero)
                return 0.0;
            return mantissa.trimCharactersAtStart ("+").startsWithChar ('-') ? -HUGE_VAL : HUGE_VAL;
        }
    }
    return trimmed.getDoubleValue();
}

bool hasTag (const juce::XmlElement& e, const juce::String& name)
{
    return e.getTagName().equalsIgnoreCase (name);
}
} // namespace xmlfile
} // namespace vesk

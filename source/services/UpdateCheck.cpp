#include "services/UpdateCheck.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include "presets/XmlFileIO.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vesk
{
namespace
{
// The public half of the manifest-signing key; its private half never enters the source tree.
// Form: public exponent, ",", modulus, both hexadecimal.
const char* const kManifestPublicKey = "10001,"
                                       "b217c72b680ad44beabbad7f9daf0ccd28cff564eae0c60a9cb45038367b78af8d97d4179267853"
                                       "a1693dd7b140fdd2101ab1826fe8ae241633d6cc6ef92bd97"
                                       "1c0b943ed0df700ec00b003d1cb952a164381f8751185d9fda76bda145e6992ec8c5f2d93ffdd9a"
                                       "39d38868b5b9a62bbff7e44872dd122e090963fda02416944"
                                       "9d305a25baaedbcd54a51a28f500bd04ddb4575e1205b588bef459bf59d90510791a3c55758a2f2"
                                       "fa9891c88dd94f839ac26ea83a8e539821f309bbd6d7863c9"
                                       "c67198dea894abf681a5e6bf8e54c9c768869cf327308116b9bd909fb6e6c9c2d9dae22ffc8f61b"
                                       "0e58d8903072cda80e1490a9f1dec758ba71e159b430f8e31";

// DER prefix of a SHA-256 DigestInfo, which precedes the digest in a PKCS #1 v1.5 signature block.
const char* const kSha256DigestInfo = "3031300d060960864801650304020105000420";

constexpr int kKeyBits = 2048;

bool hasControlCharacter (const juce::String& s)
{
    for (auto p = s.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return true;
    }
    return false;
}

bool isSignedText (const juce::var& v)
{
    return v.isVoid() || (v.isString() && !hasControlCharacter (v.toString()));
}

// Builds the manifest's value tree from the events of a strict JSON reader. The reader keeps its
// own nesting on the heap, and the walk ends as soon as the nesting passes maxDepth, so no input
// reaches a recursion. Beyond the JSON grammar it refuses what the tree cannot hold as written:
// a root that is not an object, empty or repeated keys, texts holding a NUL, and integers beyond
// 64 bits. Values come out as the framework's own reader makes them (int below 2^31 in magnitude,
// else int64; other numbers read with the framework's number reader), so the signed text of every
// manifest both readers take is the same.
class ManifestReader
{
public:
    explicit ManifestReader (size_t depthLimit)
        : maxDepth (depthLimit)
    {
    }

    juce::var root;

    bool null() { return add (juce::var()); }
    bool boolean (bool value) { return add (value); }
    bool number_integer (std::int64_t value) { return add (integer (value)); }
    bool number_unsigned (std::uint64_t value)
    {
        return value <= (std::uint64_t)std::numeric_limits<std::int64_t>::max() && add (integer ((std::int64_t)value));
    }
    bool number_float (double, const std::string& text)
    {
        // An integer too long for 64 bits arrives here as a floating-point number.
        if (text.find_first_of (".eE") == std::string::npos)
            return false;
        return add (xmlfile::readNumber (juce::String (text)));
    }
    bool string (std::string& text)
    {
        return text.find ('\0') == std::string::npos && add (juce::String::fromUTF8 (text.data(), (int)text.size()));
    }
    bool binary (nlohmann::json::binary_t&) { return false; }
    bool start_object (std::size_t) { return open (juce::var (new juce::DynamicObject())); }
    bool start_array (std::size_t) { return !frames.empty() && open (juce::var (juce::Array<juce::var>())); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key (std::string& text)
    {
        if (text.empty() || text.find ('\0') != std::string::npos)
            return false;
        auto& frame = frames.back();
        frame.key = juce::Identifier (juce::String::fromUTF8 (text.data(), (int)text.size()));
        return !frame.value.getDynamicObject()->hasProperty (frame.key);
    }
    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame
    {
        juce::var value;
        juce::Identifier key;
    };

    static juce::var integer (std::int64_t value)
    {
        constexpr std::int64_t intLimit = std::int64_t (1) << 31;
        return value > -intLimit && value < intLimit ? juce::var ((int)value) : juce::var ((juce::int64)value);
    }

    bool open (juce::var container)
    {
        if (frames.size() >= maxDepth || root.getDynamicObject() != nullptr)
            return false;
        frames.push_back ({std::move (container), {}});
        return true;
    }

    bool close()
    {
        auto done = std::move (frames.back().value);
        frames.pop_back();
        if (frames.empty())
        {
            root = std::move (done);
            return true;
        }
        return add (std::move (done));
    }

    // Arrays are held by value in a var, so a container joins its parent only once it is complete.
    bool add (juce::var value)
    {
        if (frames.empty())
            return false;
        auto& parent = frames.back().value;
        if (auto* array = parent.getArray())
            array->add (std::move (value));
        else
            parent.getDynamicObject()->setProperty (frames.back().key, std::move (value));
        return true;
    }

    const size_t maxDepth;
    std::vector<Frame> frames;
};

juce::String textOf (const juce::var& object, const char* key)
{
    const auto v = object.getProperty (key, juce::var());
    return v.isVoid() ? juce::String() : v.toString();
}

// A field of the result: only a text counts (the text form of an object is an address in memory).
juce::String textField (const juce::var& object, const char* key)
{
    const auto v = object.getProperty (key, juce::var());
    return v.isString() ? v.toString() : juce::String();
}

// Whether the manifest has the shape the check reads: "version", "download" and "notes" texts,
// "installers" an object of entry objects, each entry's "url" and "sha256" texts and its "bytes" a
// number of no less than 0. A missing field is no fault.
bool hasManifestShape (const juce::var& manifest)
{
    const auto isTextWhereGiven = [] (const juce::var& object, const char* key)
    { return !object.hasProperty (key) || object.getProperty (key, juce::var()).isString(); };

    for (auto* key : {"version", "download", "notes"})
        if (!isTextWhereGiven (manifest, key))
            return false;

    if (!manifest.hasProperty ("installers"))
        return true;
    auto* installers = manifest.getProperty ("installers", juce::var()).getDynamicObject();
    if (installers == nullptr)
        return false;
    for (const auto& entry : installers->getProperties())
    {
        const auto bytes = entry.value.getProperty ("bytes", juce::var());
        if (entry.value.getDynamicObject() == nullptr || !isTextWhereGiven (entry.value, "url") ||
            !isTextWhereGiven (entry.value, "sha256") ||
            (entry.value.hasProperty ("bytes") &&
             (!(bytes.isInt() || bytes.isInt64() || bytes.isDouble()) || (double)bytes < 0.0)))
            return false;
    }
    return true;
}

// A version the dialog may show: one to four numbers of one to nine digits, joined by dots.
bool isPlainVersion (const juce::String& version)
{
    constexpr int maxParts = 4, maxDigits = 9;
    int parts = 1, digits = 0;
    for (auto p = version.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == '.' && digits > 0 && parts < maxParts)
        {
            ++parts;
            digits = 0;
        }
        else if (*p >= '0' && *p <= '9' && digits < maxDigits)
        {
            ++digits;
        }
        else
        {
            return false;
        }
    }
    return digits > 0;
}

// strtol's reading of a version part: blanks, an optional sign, then digits; saturates like strtol.
juce::int64 leadingInteger (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    juce::int64 value = 0;
    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int)(*p - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::vector<juce::int64> versionNumbers (const juce::String& text)
{
    auto t = text.trim();
    while (t.startsWithChar ('v') || t.startsWithChar ('V'))
        t = t.substring (1);

    std::vector<juce::int64> numbers;
    if (t.isNotEmpty())
    {
        juce::StringArray parts;
        parts.addTokens (t, ".", {});
        for (const auto& part : parts)
            numbers.push_back (leadingInteger (part));
    }
    while (numbers.size() < 3)
        numbers.push_back (0);
    return numbers;
}

juce::StringArray sortedNames (juce::DynamicObject& object)
{
    juce::StringArray names;
    for (const auto& p : object.getProperties())
        names.add (p.name.toString());
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return names;
}

bool parseKey (const juce::String& keyText, juce::BigInteger& exponent, juce::BigInteger& modulus)
{
    const auto e = keyText.upToFirstOccurrenceOf (",", false, false).trim();
    const auto n = keyText.fromFirstOccurrenceOf (",", false, false).trim();
    const juce::String hexDigits ("0123456789abcdefABCDEF");
    if (!keyText.containsChar (',') || e.isEmpty() || n.isEmpty() || !e.containsOnly (hexDigits) ||
        !n.containsOnly (hexDigits))
        return false;
    exponent.parseString (e, 16);
    modulus.parseString (n, 16);
    return exponent == juce::BigInteger (65537) && modulus.getHighestBit() == kKeyBits - 1;
}
} // namespace

juce::String UpdateCheck::manifestPublicKey()
{
    return kManifestPublicKey;
}

UpdateCheck::UpdateCheck()
    : juce::Thread ("brennik-update-check")
    , publicKey (kManifestPublicKey)
{
}

UpdateCheck::UpdateCheck (ServiceEndpoints endpoints, juce::String publicKeyText)
    : juce::Thread ("brennik-update-check")
    , fixedEndpoints (std::move (endpoints))
    , publicKey (std::move (publicKeyText))
{
}

UpdateCheck::~UpdateCheck()
{
    *alive = false;
    {
        const juce::ScopedLock sl (lock);
        resultCallback = nullptr;
    }
    signalThreadShouldExit();
    request.cancel();
    stopThread (-1);
}

void UpdateCheck::check (const juce::String& version, std::function<void (Result)> onResult)
{
    {
        const juce::ScopedLock sl (lock);
        if (checking)
            return;
        checking = true;
        resultCallback = std::move (onResult);
        runningVersion = version;
    }
    // The last check's thread may still be on its way out after handing its result over: only its return is left.
    waitForThreadToExit (-1);
    if (!startThread())
    {
        const juce::ScopedLock sl (lock);
        checking = false;
    }
}

void UpdateCheck::run()
{
    const auto endpoints = fixedEndpoints.has_value() ? *fixedEndpoints : ServiceEndpoints::fromEnvironment();

    Result result;
    if (request.open (endpoints.manifestUrl, endpoints) && request.status() == 200)
    {
        juce::MemoryBlock body;
        if (request.readAll (body, maxManifestBytes))
            result = readManifestBytes (body.getData(), body.getSize(), runningVersion, endpoints, publicKey);
    }
    request.close();

    std::function<void (Result)> callback;
    {
        const juce::ScopedLock sl (lock);
        callback = resultCallback;
        checking = false;
    }
    if (callback != nullptr && !threadShouldExit())
        juce::MessageManager::callAsync (
            [callback, result, stillThere = alive]
            {
                if (*stillThere)
                    callback (result);
            });
}

UpdateCheck::Result UpdateCheck::readManifestBytes (const void* data, size_t size, const juce::String& version,
                                                    const ServiceEndpoints& endpoints,
                                                    const juce::String& publicKeyText)
{
    // A NUL would end the text early and hide what follows it from the reader.
    const auto* text = static_cast<const char*> (data);
    if (size > maxManifestBytes || std::memchr (text, 0, size) != nullptr ||
        !juce::CharPointer_UTF8::isValidString (text, (int)size))
        return {};
    return readManifest (juce::String::fromUTF8 (text, (int)size), version, endpoints, publicKeyText);
}

UpdateCheck::Result UpdateCheck::readManifest (const juce::String& body, const juce::String& version,
                                               const ServiceEndpoints& endpoints, const juce::String& publicKeyText)
{
    Result r;
    const auto manifest = parseManifest (body);
    if (manifest.getDynamicObject() == nullptr || !hasManifestShape (manifest))
        return r;

    r.latestVersion = textField (manifest, "version");
    r.downloadUrl = textField (manifest, "download");
    r.notesUrl = textField (manifest, "notes");

    const auto installers = manifest.getProperty ("installers", juce::var());
    const auto linuxEntry =
        installers.getDynamicObject() != nullptr ? installers.getProperty ("linux", juce::var()) : juce::var();
    if (linuxEntry.getDynamicObject() != nullptr)
    {
        r.installerUrl = textField (linuxEntry, "url");
        r.installerSha256 = textField (linuxEntry, "sha256").toLowerCase();
        // A whole number only: a fraction beyond 64 bits has no integer conversion.
        const auto bytes = linuxEntry.getProperty ("bytes", juce::var());
        r.installerBytes = bytes.isInt() || bytes.isInt64() ? (juce::int64)bytes : 0;
    }

    if (r.installerSha256.length() != 64 || !r.installerUrl.startsWith (endpoints.installerPrefix()))
    {
        r.installerUrl = {};
        r.installerSha256 = {};
    }

    const auto signature = textOf (manifest, "signature");
    if (!canonicalIsUnambiguous (manifest) ||
        !verifyManifestSignature (manifestCanonical (manifest), signature, publicKeyText))
    {
        r.installerUrl = {};
        r.installerSha256 = {};
        r.downloadUrl = {};
        r.notesUrl = {};
    }

    if (r.downloadUrl.isNotEmpty() && !isAcceptablePage (r.downloadUrl, endpoints))
        r.downloadUrl = {};
    if (r.notesUrl.isNotEmpty() && !isAcceptablePage (r.notesUrl, endpoints))
        r.notesUrl = {};

    // Signed or not, a version that is not plain dotted numbers is never shown: the check failed.
    if (!isPlainVersion (r.latestVersion))
        return {};

    r.ok = true;
    r.updateAvailable = isNewer (r.latestVersion, version);
    return r;
}

juce::var UpdateCheck::parseManifest (const juce::String& body)
{
    ManifestReader reader ((size_t)maxManifestDepth);
    const auto text = body.toStdString();
    if (!nlohmann::json::sax_parse (text, &reader, nlohmann::json::input_format_t::json, true, false))
        return {};
    return reader.root;
}

bool UpdateCheck::isAcceptablePage (const juce::String& address, const ServiceEndpoints& endpoints)
{
    const auto under = [&address] (const juce::String& root)
    { return root.startsWith ("https://") && address.startsWith (root); };

    if (!under (endpoints.webRoot) && !under (endpoints.downloadRoot))
        return false;

    // Printable ASCII only, and nothing that quotes, escapes or expands in any program the page reaches.
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '$' || c == '`')
            return false;
    }
    return true;
}

bool UpdateCheck::isNewer (const juce::String& a, const juce::String& b)
{
    const auto x = versionNumbers (a);
    const auto y = versionNumbers (b);
    for (size_t i = 0; i < std::max (x.size(), y.size()); ++i)
    {
        const auto p = i < x.size() ? x[i] : 0;
        const auto q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p > q;
    }
    return false;
}

juce::String UpdateCheck::manifestCanonical (const juce::var& manifest)
{
    juce::StringArray lines;
    lines.add ("v=" + textOf (manifest, "version"));
    lines.add ("download=" + textOf (manifest, "download"));
    lines.add ("notes=" + textOf (manifest, "notes"));

    const auto installers = manifest.getProperty ("installers", juce::var());
    if (auto* object = installers.getDynamicObject(); object != nullptr)
    {
        for (const auto& name : sortedNames (*object))
        {
            const auto entry = object->getProperty (name);
            auto line = name + "=" + textOf (entry, "url") + "|" + textOf (entry, "sha256") + "|";
            if (entry.getDynamicObject() != nullptr && entry.getDynamicObject()->hasProperty ("bytes"))
                line << entry.getProperty ("bytes", juce::var()).toString();
            lines.add (line);
        }
    }
    return lines.joinIntoString ("\n");
}

bool UpdateCheck::canonicalIsUnambiguous (const juce::var& manifest)
{
    for (auto* key : {"version", "download", "notes"})
        if (!isSignedText (manifest.getProperty (key, juce::var())))
            return false;

    const auto installers = manifest.getProperty ("installers", juce::var());
    if (installers.isVoid())
        return true;
    if (installers.getDynamicObject() == nullptr)
        return false;

    for (const auto& p : installers.getDynamicObject()->getProperties())
    {
        const auto name = p.name.toString();
        if (hasControlCharacter (name) || name.containsChar ('=') || p.value.getDynamicObject() == nullptr)
            return false;

        for (auto* key : {"url", "sha256"})
        {
            const auto v = p.value.getProperty (key, juce::var());
            if (!isSignedText (v) || v.toString().containsChar ('|'))
                return false;
        }

        if (p.value.getDynamicObject()->hasProperty ("bytes"))
        {
            const auto bytes = p.value.getProperty ("bytes", juce::var());
            if (!(bytes.isInt() || bytes.isInt64()) || (juce::int64)bytes < 0)
                return false;
        }
    }
    return true;
}

bool UpdateCheck::verifyManifestSignature (const juce::String& canonical, const juce::String& signatureHex,
                                           const juce::String& publicKeyText)
{
    const auto sigText = signatureHex.trim();
    if (sigText.isEmpty() || !sigText.containsOnly ("0123456789abcdefABCDEF") || sigText.length() > kKeyBits / 4)
        return false;

    juce::BigInteger exponent, modulus;
    if (!parseKey (publicKeyText, exponent, modulus))
        return false;

    juce::BigInteger s;
    s.parseString (sigText, 16);
    if (s.isZero() || s.compareAbsolute (modulus) >= 0)
        return false;

    s.exponentModulo (exponent, modulus);

    const auto utf8 = canonical.toUTF8();
    const auto digest = juce::SHA256 (utf8.getAddress(), std::strlen (utf8.getAddress())).toHexString();

    // The whole block: 00 01, padding of ff up to the key's length, 00, DigestInfo, digest.
    const int blockDigits = kKeyBits / 4;
    const juce::String tail = juce::String ("00") + kSha256DigestInfo + digest;
    const juce::String expected =
        "0001" + juce::String::repeatedString ("ff", (blockDigits - 4 - tail.length()) / 2) + tail;

    return s.toString (16, blockDigits).toLowerCase() == expected;
}
} // namespace vesk

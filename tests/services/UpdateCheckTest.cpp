/*
 * Tests UpdateCheck, which reads a signed version manifest. The static helpers are checked through
 * case tables: version ordering, the canonical text that is signed, the refusal of fields that
 * could make that text ambiguous, RSA signature checks, the strict JSON reader and the rule for
 * acceptable pages. The asynchronous check then runs against a LocalServer. Results come back
 * through the message loop, so the tests pump messages until a result is in. Several tests cover
 * lifetime: destruction while a request is held, a result posted but not yet delivered, and a
 * second check asked for while one is running.
 */
#include <gtest/gtest.h>

#include "services/ManifestSigning.h"
#include "services/ServiceTestSupport.h"
#include "services/UpdateCheck.h"

#include <juce_events/juce_events.h>

using vesk::UpdateCheck;

namespace
{
// Announces 1.22.0, one step above the 1.21.0 that most tests pass as the running version. The
// hash mixes upper and lower case so tests can show it is lowered, and the byte count of 1234 must
// come through every rule that drops addresses.
const char* const kGoodManifest = R"({"version": "1.22.0",
    "download": "https://quenlow.com/brennik/download",
    "notes": "https://download.quenlow.com/notes/1.22.0",
    "installers": {"linux": {"url": "https://download.quenlow.com/releases/brennik-1.22.0.run",
                             "sha256": "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
                             "bytes": 1234}}})";

// Waits, without running the message loop, until the checker's thread has ended: by then its result,
// if it has one, is posted but not delivered.
bool checkEnds (const UpdateCheck& checker)
{
    // The millisecond counter is unsigned 32-bit, so patienceMs is cast to add to it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)patienceMs;
    while (checker.isChecking() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    // Reports false when the thread was still running after the whole wait.
    return !checker.isChecking();
}

// Runs the message loop until everything posted before this call was delivered.
bool deliverPostedMessages()
{
    // The flag is shared rather than on the stack. If the pump times out, the queued lambda still
    // runs later and must not write to a variable that is gone.
    auto delivered = std::make_shared<bool> (false);
    // JUCE's message queue delivers in order, so once this message has run, every message posted
    // before it has run too.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return *delivered; }, patienceMs);
}

UpdateCheck::Result runCheck (UpdateCheck& checker, const juce::String& version = "1.21.0")
{
    std::optional<UpdateCheck::Result> got;
    // The callback stores the result by reference. That stays valid only because this function
    // pumps messages until the result arrives or the wait ends.
    checker.check (version, [&got] (UpdateCheck::Result r) { got = r; });
    EXPECT_TRUE (pumpMessagesUntil ([&got] { return got.has_value(); }, patienceMs));
    // On a time-out the expectation above fails, and a default-built Result is returned so the
    // caller's checks still run.
    return got.value_or (UpdateCheck::Result{});
}
} // namespace

TEST (UpdateCheck, IsNewerTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts are compared as numbers, and a missing part counts as zero. So 1.21.0 equals 1.21,
    // 1.2.10 is above 1.2.9, and 2 is below 10. Blanks and leading v or V letters are dropped, as
    // in vV2. An empty part reads as zero: 1..2 is 1.0.2, above 1.0.1. A plus sign is read as part
    // of the number, so 1.+2 equals 1.2, and 1.-1 is not above 1.0. A 20-digit part still ranks
    // above 1.
    const Case cases[] = {
        {"1.21.0", "1.21", false}, {"1.21", "1.21.0", false}, {"1.21.0.1", "1.21", true},
        {"1.2.10", "1.2.9", true}, {"2", "10", false},        {" V2.0 ", "1.9.9", true},
        {"v2.0", "1.9.9", true},   {"vV2", "1.9", true},      {"1.0-beta", "1.0", false},
        {"", "", false},           {"1.+2", "1.1", true},     {"1.+2", "1.2", false},
        {"1..2", "1.0.1", true},   {"1.-1", "1.0", false},    {"99999999999999999999", "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isNewer (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (UpdateCheck, CanonicalTextTable)
{
    struct Case
    {
        const char* json;
        const char* canonical;
    };
    // The three lines v=, download= and notes= are always written, empty when the field is absent.
    // Each installer adds a line of the form name=url|sha256|bytes. Lines are ordered by name in
    // byte order, so Linux comes before linux, which comes before mac. An entry that is not an
    // object, or has no fields, gives name=||. The byte count 5000000000 is written in full,
    // without 32-bit truncation.
    const Case cases[] = {
        {R"({"version":"1.2","download":"d","notes":"n"})", "v=1.2\ndownload=d\nnotes=n"},
        {R"({})", "v=\ndownload=\nnotes="},
        {R"({"version":"2","installers":{"mac":{"url":"m","sha256":"M"},"linux":{"url":"l","sha256":"L","bytes":5000000000},
             "Linux":{"url":"u"}}})",
         "v=2\ndownload=\nnotes=\nLinux=u||\nlinux=l|L|5000000000\nmac=m|M|"},
        {R"({"installers":{"name":7}})", "v=\ndownload=\nnotes=\nname=||"},
        {R"({"installers":{"name":{}}})", "v=\ndownload=\nnotes=\nname=||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::manifestCanonical (juce::JSON::parse (c.json)), juce::String (c.canonical)) << c.json;
}

TEST (UpdateCheck, AmbiguousManifestsAreRefused)
{
    struct Case
    {
        const char* json;
        bool accepted;
    };
    // A manifest is refused when a field's text could make a second reading of the canonical text
    // possible. That covers a newline or other control character, an equals sign in an installer
    // name, or a bar in a url or hash. A field of the wrong kind is refused too: a number as the
    // version, a list as download or installers, a text as an entry, a number as a url, or bytes
    // that are negative, fractional or text. A byte count of zero is accepted, and so is a
    // manifest with only a version.
    const Case cases[] = {
        {kGoodManifest, true},
        {R"({"version":"1.2"})", true},
        {R"({"version":1.2})", false},
        {R"({"version":"1.2\nnotes=x"})", false},
        {R"({"notes":"a\u0007b"})", false},
        {R"({"download":["x"]})", false},
        {R"({"installers":[]})", false},
        {R"({"installers":{"linux":"x"}})", false},
        {R"({"installers":{"li=nux":{"url":"u"}}})", false},
        {R"({"installers":{"linux":{"url":"u|v"}}})", false},
        {R"({"installers":{"linux":{"sha256":"a|"}}})", false},
        {R"({"installers":{"linux":{"url":5}}})", false},
        {R"({"installers":{"linux":{"bytes":-1}}})", false},
        {R"({"installers":{"linux":{"bytes":1.5}}})", false},
        {R"({"installers":{"linux":{"bytes":"12"}}})", false},
        {R"({"installers":{"linux":{"bytes":0}}})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::canonicalIsUnambiguous (juce::JSON::parse (c.json)), c.accepted) << c.json;
}

TEST (UpdateCheck, SignatureTable)
{
    const auto& key = testKeyPair();
    const juce::String text = "v=1.22.0\ndownload=\nnotes=";
    // 512 hex digits are 256 bytes, the size of a signature made with a 2048-bit key.
    const auto good = opensslSignature (key, text);
    ASSERT_EQ (good.length(), 512);

    juce::BigInteger n;
    // The public key text is the hex exponent, a comma, then the hex modulus. The modulus read
    // here gives the signatures s = n and s = n + 1, which must both be refused because a
    // signature must lie below the modulus.
    n.parseString (key.publicKeyText.fromFirstOccurrenceOf (",", false, false), 16);
    auto nPlusOne = n;
    nPlusOne += 1;

    // Both keys sign correctly, and their cases must still fail. Only a 2048-bit key with exponent
    // 65537 is taken. A SHA-1 signature made with the right key fails as well.
    const auto& smallExponent = testKeyPair (2048, 3);
    const auto& shortKey = testKeyPair (1024, 65537);

    struct Case
    {
        juce::String name, text, signature, key;
        bool valid;
    };
    // Hex case does not matter, but any single changed character in the signed text, or a non-hex
    // digit in the signature, makes the check fail. So does a key text with no comma.
    const Case cases[] = {
        {"openssl-signed", text, good, key.publicKeyText, true},
        {"upper-case hex", text, good.toUpperCase(), key.publicKeyText, true},
        {"one character changed", "v=1.22.1\ndownload=\nnotes=", good, key.publicKeyText, false},
        {"empty", text, "", key.publicKeyText, false},
        {"zero", text, "0", key.publicKeyText, false},
        {"not hex", text, good.replaceSection (10, 1, "g"), key.publicKeyText, false},
        {"s = n", text, n.toString (16), key.publicKeyText, false},
        {"s = n + 1", text, nPlusOne.toString (16), key.publicKeyText, false},
        {"e = 3 key", text, opensslSignature (smallExponent, text), smallExponent.publicKeyText, false},
        {"1024-bit key", text, opensslSignature (shortKey, text), shortKey.publicKeyText, false},
        {"SHA-1 block", text, opensslSignature (key, text, "sha1"), key.publicKeyText, false},
        {"other key", text, good, smallExponent.publicKeyText, false},
        {"key text without comma", text, good, "10001", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::verifyManifestSignature (c.text, c.signature, c.key), c.valid) << c.name;
}

TEST (UpdateCheck, BuiltInKeyIsA2048BitKeyWithExponent65537)
{
    const auto key = UpdateCheck::manifestPublicKey();
    // 10001 is 65537 written in hex.
    EXPECT_TRUE (key.startsWith ("10001,"));
    juce::BigInteger n;
    n.parseString (key.fromFirstOccurrenceOf (",", false, false), 16);
    // The highest set bit has index 2047, so the modulus is exactly 2048 bits long.
    EXPECT_EQ (n.getHighestBit(), 2047);
}

TEST (UpdateCheck, ManifestRules)
{
    const auto& key = testKeyPair();
    const auto endpoints = vesk::ServiceEndpoints::builtIn();

    const auto good =
        UpdateCheck::readManifest (signedManifest (kGoodManifest, key), "1.21.0", endpoints, key.publicKeyText);
    // With the right signature every field is read, and the hash is lowered to all small letters.
    EXPECT_TRUE (good.ok);
    EXPECT_TRUE (good.updateAvailable);
    EXPECT_EQ (good.latestVersion, "1.22.0");
    EXPECT_EQ (good.downloadUrl, "https://quenlow.com/brennik/download");
    EXPECT_EQ (good.notesUrl, "https://download.quenlow.com/notes/1.22.0");
    EXPECT_EQ (good.installerUrl, "https://download.quenlow.com/releases/brennik-1.22.0.run");
    EXPECT_EQ (good.installerSha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ (good.installerBytes, 1234);

    // An announced version equal to the running one still reads as ok, but no update is offered.
    const auto current =
        UpdateCheck::readManifest (signedManifest (kGoodManifest, key), "1.22.0", endpoints, key.publicKeyText);
    EXPECT_TRUE (current.ok);
    EXPECT_FALSE (current.updateAvailable);

    // Each change is signed, so only the rule under test empties fields.
    struct Case
    {
        const char* from;
        const char* to;
        bool installerKept, downloadKept, notesKept;
    };
    // Each row changes one address. A hash one digit short or long, an installer outside the
    // release path, or one served over plain http drops the installer url and its hash. A download
    // page on another host, or with a blank, $(, a backtick, a quote or a backslash, drops only
    // the download address. A file: notes address drops only the notes.
    const Case cases[] = {
        {"0123456789\"", "012345678\"", false, true, true},
        {"0123456789\"", "01234567890\"", false, true, true},
        {"https://download.quenlow.com/releases/", "https://download.quenlow.com/other/", false, true, true},
        {"https://download.quenlow.com/releases/", "http://download.quenlow.com/releases/", false, true, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com.evil.example/x", true, false, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com/a b", true, false, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com/$(x)", true, false, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com/a`b", true, false, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com/a'b", true, false, true},
        {"https://quenlow.com/brennik/download", "https://quenlow.com/a\\\\b", true, false, true},
        {"https://download.quenlow.com/notes/1.22.0", "file:///etc/passwd", true, true, false},
    };
    for (const auto& c : cases)
    {
        // The text is changed before signing, so the signature is valid and only the address rules
        // can empty a field.
        const auto json = juce::String (kGoodManifest).replace (c.from, c.to);
        const auto r = UpdateCheck::readManifest (signedManifest (json, key), "1.21.0", endpoints, key.publicKeyText);
        EXPECT_TRUE (r.ok) << c.to;
        EXPECT_EQ (r.installerUrl.isNotEmpty(), c.installerKept) << c.to;
        EXPECT_EQ (r.installerSha256.isNotEmpty(), c.installerKept) << c.to;
        // The byte count is expected to stay 1234 even when the installer's url and hash are
        // dropped.
        EXPECT_EQ (r.installerBytes, 1234) << c.to;
        EXPECT_EQ (r.downloadUrl.isNotEmpty(), c.downloadKept) << c.to;
        EXPECT_EQ (r.notesUrl.isNotEmpty(), c.notesKept) << c.to;
    }

    // Unsigned: the version stands, every address goes.
    const auto unsigned_ = UpdateCheck::readManifest (kGoodManifest, "1.21.0", endpoints, key.publicKeyText);
    EXPECT_TRUE (unsigned_.ok);
    EXPECT_TRUE (unsigned_.updateAvailable);
    EXPECT_EQ (unsigned_.installerBytes, 1234);
    EXPECT_TRUE (unsigned_.downloadUrl.isEmpty() && unsigned_.notesUrl.isEmpty() && unsigned_.installerUrl.isEmpty() &&
                 unsigned_.installerSha256.isEmpty());

    // A top level that is not an object, or an empty version, fails the whole read.
    EXPECT_FALSE (UpdateCheck::readManifest ("[1]", "1.0", endpoints, key.publicKeyText).ok);
    EXPECT_FALSE (UpdateCheck::readManifest (R"({"version":""})", "1.0", endpoints, key.publicKeyText).ok);

    const auto nested = [] (int depth)
    {
        // The object itself is one level of the depth, and depth - 1 brackets are nested inside
        // it. So 16 levels are read and 17 are refused. A depth of 100000 must come back refused
        // as well.
        return "{\"version\":\"2\",\"x\":" + juce::String::repeatedString ("[", depth - 1) +
               juce::String::repeatedString ("]", depth - 1) + "}";
    };
    EXPECT_TRUE (UpdateCheck::readManifest (nested (16), "1.0", endpoints, key.publicKeyText).ok);
    EXPECT_FALSE (UpdateCheck::readManifest (nested (17), "1.0", endpoints, key.publicKeyText).ok);
    EXPECT_FALSE (UpdateCheck::readManifest (nested (100000), "1.0", endpoints, key.publicKeyText).ok);

    // Numbers the framework's reader would overflow on are refused before it sees them; long digit
    // runs inside strings are only text.
    EXPECT_FALSE (
        UpdateCheck::readManifest (R"({"version":"2","x":6666666666666666666666})", "1.0", endpoints, key.publicKeyText)
            .ok);
    // The same 22 digits pass when quoted, because they are then only text.
    EXPECT_TRUE (UpdateCheck::readManifest (R"({"version":"2","x":"6666666666666666666666"})", "1.0", endpoints,
                                            key.publicKeyText)
                     .ok);
}

// The two manifests a hostile server sent: a single-quoted text hid the rest from the old pre-scan, so
// the first recursed until the stack ran out and the second carried a 35-digit integer into an overflow.
juce::String deepManifestBehindSingleQuote()
{
    // The run of brackets fills the text to exactly maxManifestBytes, so the size limit alone does
    // not refuse it and the strict reader must.
    const juce::String head (R"({"a":'"',"b":)");
    return head + juce::String::repeatedString ("[", (int)UpdateCheck::maxManifestBytes - head.length());
}

// A 35-digit integer hidden behind a single-quoted value, which lies beyond the 64-bit range.
const char* const kLongIntegerBehindSingleQuote = R"({"version":"2","a":'"',"b":12345678901234567890123456789012345})";

TEST (UpdateCheck, OnlyStrictJsonIsRead)
{
    const auto& key = testKeyPair();
    const auto endpoints = vesk::ServiceEndpoints::builtIn();

    // Each would be a manifest announcing version 2 if it were JSON.
    const juce::String refused[] = {
        deepManifestBehindSingleQuote(),
        kLongIntegerBehindSingleQuote,
        R"({"version":'2'})",
        R"({"version":"2" /* note */})",
        R"({"version":"2"} // note)",
        R"({"version":"2",})",
        R"({"version":"2","x":[1,2,]})",
        R"({"version":"2","version":"3"})",
        R"({"version":"2","installers":{"linux":{"url":"a","url":"b"}}})",
        R"({"version":"2","x":18446744073709551616})",
        R"({"version":"2","x":9223372036854775808})",
        R"({"version":"2","x":-9223372036854775809})",
        R"({"version":"2","x":012})",
        R"({"version":"2","x":- 1})",
        R"({"version":"2","x":1.})",
        R"({"version":"2","x":NaN})",
        R"({"version":"2","x":1e400})",
        R"({"version":"2","x":"\a"})",
        R"({"version":"2","x":"a\u0000b"})",
        R"({"version":"2","":1})",
        "{\"version\":\"2\",\"x\":\"line\nbreak\"}",
        R"({"version":"2"} trailing)",
        R"({"version":"2"}{})",
        R"({version:"2"})",
        // A version that is no text: an object's text form is an address in memory.
        R"({"version":{"major":2}})",
        R"({"version":["2"]})",
        R"({"version":2})",
        R"({"version":2.5})",
        R"({"version":true})",
        R"({"version":null})",
    };
    // Each text is refused for one trait outside strict JSON: single quotes, comments, trailing
    // commas, a repeated key even inside an installer entry, integers outside the signed 64-bit
    // range, a leading zero, a split sign, a bare trailing dot, NaN, a number too large for a
    // double, an unknown escape, an escaped NUL, an empty key, a raw newline, text after the
    // object, an unquoted key, or a version that is not text.
    for (const auto& text : refused)
        EXPECT_FALSE (UpdateCheck::readManifest (text, "1.0", endpoints, key.publicKeyText).ok)
            << text.substring (0, 80);

    // Raw bodies as the server sends them: a NUL must not hide what follows it.
    const std::string refusedBodies[] = {
        std::string ("{\"version\":\"9.9.9\"}\0garbage", 27),
        std::string ("{\"version\":\"9.9.9\"}\0", 20),
        std::string ("{\"version\":\"9.9\0.9\"}", 20),
        std::string ("\0{\"version\":\"9.9.9\"}", 20),
    };
    // readManifestBytes is given the size, so NULs are part of the body. A NUL after the object,
    // at its end, inside the version or before it makes the read fail. The failure message skips a
    // leading NUL so the printed text is not empty.
    for (const auto& body : refusedBodies)
        EXPECT_FALSE (UpdateCheck::readManifestBytes (body.data(), body.size(), "1.0", endpoints, key.publicKeyText).ok)
            << juce::String (juce::CharPointer_UTF8 (body.data() + (body[0] == 0 ? 1 : 0)));
    // The same body without a NUL is read, so each refusal above comes from the NUL alone.
    const std::string plainBody = "{\"version\":\"9.9.9\"}";
    EXPECT_TRUE (
        UpdateCheck::readManifestBytes (plainBody.data(), plainBody.size(), "1.0", endpoints, key.publicKeyText).ok);

    // The 64-bit range itself is read.
    for (const char* text : {R"({"version":"2","x":9223372036854775807})",
                             R"({"version":"2","x":-9223372036854775808})", "\t{ \"version\" : \"2\" }\r\n"})
        EXPECT_TRUE (UpdateCheck::readManifest (text, "1.0", endpoints, key.publicKeyText).ok) << text;
}

TEST (UpdateCheck, SignedTextIsTheSameAsTheFrameworkReadersForJson)
{
    // The framework's own reader stands in for the one the manifests were signed against; every text here
    // is JSON it read without overflow. (Objects as values are left out: their text is an address.)
    const char* const manifests[] = {
        kGoodManifest,
        R"({"version":"1.2","download":"d","notes":"n"})",
        R"({})",
        R"({"version":"2","installers":{"mac":{"url":"m","sha256":"M"},"linux":{"url":"l","sha256":"L","bytes":5000000000},
             "Linux":{"url":"u"}}})",
        R"({"installers":{"a":{"bytes":0},"b":{"bytes":2147483647},"c":{"bytes":2147483648},"d":{"bytes":-2147483648},
             "e":{"bytes":-2147483647},"f":{"bytes":999999999999999999},"g":{"bytes":-0},"h":{"bytes":123}}})",
        R"({"installers":{"a":{"bytes":1.5},"b":{"bytes":1e3},"c":{"bytes":0.1},"d":{"bytes":-0.0},"e":{"bytes":1E-5},
             "f":{"bytes":3.14159265358979323846264},"g":{"bytes":2.5e+10},"h":{"bytes":123456789.125}}})",
        R"({"installers":{"a":{"bytes":true},"b":{"bytes":false},"c":{"bytes":null},"d":{"bytes":"7"},
             "e":{"bytes":[1,2]},"f":{"bytes":[]},"g":7,"h":[],"i":null,"j":"text"}})",
        R"({"version":"\u00e9\u20ac\/\\\"\t\n\r\b\f","download":"caf\u00C9 ünï €","notes":"a\u0041b"})",
        R"({"version":1.25,"download":12,"notes":true,"installers":{"é€":{"url":"\u0061","sha256":null}}})",
        R"({"version":["x"],"download":[],"notes":null,"other":[[[{"deep":[1,2,3]}]]]})",
        R"({"installers":[{"linux":{"url":"x"}}]})",
        R"({"installers":"linux"})",
        "{\n  \"version\" : \"1.0\" ,\r\n\t\"installers\" : { }\n}",
    };
    // The strict reader must give the same canonical text, and the same ambiguity verdict, as the
    // framework's reader for every one of these texts. So a signature made over the framework's
    // reading still matches. The texts cover integers around the 32-bit limits, fractions and
    // exponents, values of every kind in every field, escapes and non-ASCII names.
    for (const juce::String text : manifests)
    {
        // The strict reader must return an object for each text. Otherwise the comparison below
        // would pass for two empty results.
        const auto strict = UpdateCheck::parseManifest (text);
        ASSERT_NE (strict.getDynamicObject(), nullptr) << text;
        EXPECT_EQ (UpdateCheck::manifestCanonical (strict), UpdateCheck::manifestCanonical (juce::JSON::parse (text)))
            << text;
        EXPECT_EQ (UpdateCheck::canonicalIsUnambiguous (strict),
                   UpdateCheck::canonicalIsUnambiguous (juce::JSON::parse (text)))
            << text;
    }

    // And a few written out, so both readers moving together would still show.
    EXPECT_EQ (UpdateCheck::manifestCanonical (
                   UpdateCheck::parseManifest (R"({"installers":{"x":{"bytes":5000000000},"y":{"bytes":1.5}}})")),
               "v=\ndownload=\nnotes=\nx=||5000000000\ny=||1.5");
}

TEST (UpdateCheck, PageRuleTable)
{
    const auto e = vesk::ServiceEndpoints::builtIn();
    struct Case
    {
        juce::String page;
        bool accepted;
    };
    // A page is accepted only with a lower-case https scheme and a built-in host that is followed
    // by a slash. A query and a fragment are allowed. Quotes, a backslash, a dollar sign, a
    // backtick, tabs, newlines, the controls 0x7f and 0x85, and the wide blank 0x2003 are refused,
    // and so is the empty text.
    const Case cases[] = {
        {"https://quenlow.com/brennik/", true},
        {"https://download.quenlow.com/notes/1.22.0?a=1&b=2#x", true},
        {"https://quenlow.com/", true},
        {"https://quenlow.com", false},
        {"https://quenlow.com.example/", false},
        {"HTTPS://quenlow.com/", false},
        {"http://quenlow.com/", false},
        {"https://quenlow.com/a\"b", false},
        {"https://quenlow.com/a'b", false},
        {"https://quenlow.com/a\\b", false},
        {"https://quenlow.com/$HOME", false},
        {"https://quenlow.com/`id`", false},
        {"https://quenlow.com/a\tb", false},
        {"https://quenlow.com/a\nb", false},
        {juce::String ("https://quenlow.com/a") + juce::String::charToString (0x7f), false},
        {juce::String ("https://quenlow.com/a") + juce::String::charToString (0x85), false},
        {juce::String ("https://quenlow.com/a") + juce::String::charToString (0x2003), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isAcceptablePage (c.page, e), c.accepted) << c.page;
}

TEST (UpdateCheck, AgainstALocalServer)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    const auto& key = testKeyPair();
    // The checker takes the test key, so the signed manifests below verify.
    UpdateCheck checker (endpointsAt (server), key.publicKeyText);

    server.setRoute ("/latest.json", LocalServer::route (200, signedManifest (kGoodManifest, key)));
    const auto good = runCheck (checker);
    EXPECT_TRUE (good.ok && good.updateAvailable);
    EXPECT_EQ (good.installerUrl, "https://download.quenlow.com/releases/brennik-1.22.0.run");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "GET");
    EXPECT_EQ (requests[0]["path"].toString(), "/latest.json");
    juce::StringArray names;
    for (const auto& h : *requests[0]["headers"].getArray())
        names.add (h[0].toString().toLowerCase());
    // The names are already lower-case, so a case-sensitive sort gives a fixed order. The join
    // shows that exactly these three headers were sent, each once.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "accept,host,user-agent");

    // The same manifest without its signature still reports the version, but with no addresses.
    server.setRoute ("/latest.json", LocalServer::route (200, kGoodManifest));
    const auto badSignature = runCheck (checker);
    EXPECT_TRUE (badSignature.ok);
    EXPECT_EQ (badSignature.latestVersion, "1.22.0");
    EXPECT_TRUE (badSignature.downloadUrl.isEmpty() && badSignature.notesUrl.isEmpty() &&
                 badSignature.installerUrl.isEmpty());

    struct Failing
    {
        int status;
        juce::String body;
    };
    // Each of these must fail: any status other than 200 (201 included), a body that is not JSON,
    // a body of some 70 kB, and nesting 40 levels deep.
    const Failing failing[] = {
        {404, signedManifest (kGoodManifest, key)},
        {500, signedManifest (kGoodManifest, key)},
        {201, signedManifest (kGoodManifest, key)},
        {200, "not json at all"},
        {200, "{\"version\":\"2\",\"pad\":\"" + juce::String::repeatedString ("x", 70000) + "\"}"},
        {200, "{\"version\":\"2\",\"x\":" + juce::String::repeatedString ("[", 40) +
                  juce::String::repeatedString ("]", 40) + "}"},
    };
    for (const auto& f : failing)
    {
        server.setRoute ("/latest.json", LocalServer::route (f.status, f.body));
        EXPECT_FALSE (runCheck (checker).ok) << f.status << " " << f.body.substring (0, 40);
    }
}

TEST (UpdateCheck, FieldsOfTheWrongKindAndStrangeVersionsFailTheCheck)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    const auto& key = testKeyPair();
    UpdateCheck checker (endpointsAt (server), key.publicKeyText);

    const juce::String good (kGoodManifest);
    // JSON::toString quotes and escapes the version, so newlines and other odd characters reach
    // the server as valid JSON text.
    const auto withVersion = [&good] (const juce::String& version)
    { return good.replace ("\"1.22.0\"", juce::JSON::toString (version)); };
    const juce::String download ("\"https://quenlow.com/brennik/download\"");
    const juce::String notes ("\"https://download.quenlow.com/notes/1.22.0\"");
    const juce::String url ("\"https://download.quenlow.com/releases/brennik-1.22.0.run\"");
    const juce::String sha ("\"ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789\"");
    // Keeps the manifest up to and including the "installers" key, gives it a new value, and
    // closes the outer object. This works only because installers is the last key in
    // kGoodManifest.
    const auto withInstallers = [&good] (const juce::String& installers)
    { return good.upToFirstOccurrenceOf ("\"installers\"", true, false) + ": " + installers + "}"; };

    struct Case
    {
        const char* label;
        juce::String json;
    };
    // A field of the wrong kind anywhere, even in another installer entry, fails the whole check
    // rather than dropping that field. A version fails unless it is plain ASCII digits and dots:
    // no blanks, letters, signs, markup or direction marks, no empty part or trailing dot, at most
    // four parts, and at most nine digits in each.
    const Case refused[] = {
        {"download a number", good.replace (download, "7")},
        {"download a list", good.replace (download, "[" + download + "]")},
        {"notes an object", good.replace (notes, "{\"url\": " + notes + "}")},
        {"notes null", good.replace (notes, "null")},
        {"notes true", good.replace (notes, "true")},
        {"url a number", good.replace (url, "5")},
        {"sha256 a list", good.replace (sha, "[" + sha + "]")},
        {"url of another entry", good.replace ("\"installers\": {", "\"installers\": {\"mac\": {\"url\": 1}, ")},
        {"installers a list of entries of wrong fields", withInstallers (R"([{"url": 5, "sha256": []}])")},
        {"installers a list of good entries", withInstallers ("[{\"url\": " + url + ", \"sha256\": " + sha + "}]")},
        {"installers a text", withInstallers (url)},
        {"installers null", withInstallers ("null")},
        {"installer entry a text", withInstallers ("{\"linux\": " + url + "}")},
        {"installer entry a list", withInstallers ("{\"linux\": [" + url + ", " + sha + "]}")},
        {"bytes a text", good.replace ("\"bytes\": 1234", "\"bytes\": \"1234\"")},
        {"bytes negative", good.replace ("\"bytes\": 1234", "\"bytes\": -5")},
        {"bytes a negative fraction", good.replace ("\"bytes\": 1234", "\"bytes\": -0.5")},
        {"bytes negative in another entry",
         good.replace ("\"installers\": {", "\"installers\": {\"mac\": {\"bytes\": -1}, ")},
        {"version with a newline", withVersion ("1.22.0\n")},
        {"version with a turn of direction", withVersion (juce::String::charToString (0x202e) + "0.22.1")},
        {"version in markup", withVersion ("<b>1.22.0</b>")},
        {"version of 60,000 digits", withVersion (juce::String::repeatedString ("9", 60000))},
        {"version with a blank", withVersion ("1.22.0 ")},
        {"version with a letter", withVersion ("v1.22.0")},
        {"version with a suffix", withVersion ("1.22.0-beta")},
        {"version with a sign", withVersion ("+1.22.0")},
        {"version with five numbers", withVersion ("1.22.0.0.1")},
        {"version with a ten-digit number", withVersion ("1.2200000000")},
        {"version with an empty number", withVersion ("1..22")},
        {"version ending in a dot", withVersion ("1.22.")},
        {"version of other digits", withVersion (juce::String::charToString (0x0661) + ".22")},
    };
    for (const auto& c : refused)
    {
        // Each case runs both unsigned and signed, so a valid signature cannot save a refused
        // manifest.
        for (const bool isSigned : {false, true})
        {
            server.setRoute ("/latest.json",
                             LocalServer::route (200, isSigned ? signedManifest (c.json, key) : c.json));
            const auto r = runCheck (checker);
            const auto label = juce::String (c.label) + (isSigned ? ", signed" : ", unsigned");
            EXPECT_FALSE (r.ok) << label;
            EXPECT_FALSE (r.updateAvailable) << label;
            EXPECT_EQ (r.latestVersion, "") << label;
            // A failed check must carry no version and no address at all.
            EXPECT_TRUE (r.downloadUrl.isEmpty() && r.notesUrl.isEmpty() && r.installerUrl.isEmpty()) << label;
        }
    }

    // Accepted forms: one to four parts, a nine-digit part, and leading zeros, as in 01.022.
    for (const juce::String version : {"1.22.0", "2", "1.22.0.1", "999999999.0", "01.022"})
    {
        server.setRoute ("/latest.json", LocalServer::route (200, signedManifest (withVersion (version), key)));
        const auto r = runCheck (checker);
        EXPECT_TRUE (r.ok && r.updateAvailable) << version;
        EXPECT_EQ (r.latestVersion, version);
        EXPECT_TRUE (r.installerUrl.isNotEmpty()) << version;
    }
}

TEST (UpdateCheck, RedirectIsNotFollowed)
{
    // The second server listens on another loopback address, so a followed redirect would show up
    // in its own request log.
    LocalServer server, elsewhere ("127.0.0.2");
    ASSERT_TRUE (server.isRunning() && elsewhere.isRunning());
    const auto& key = testKeyPair();
    elsewhere.setRoute ("/latest.json", LocalServer::route (200, signedManifest (kGoodManifest, key)));

    auto redirect = LocalServer::route (302, "");
    auto* headers = new juce::DynamicObject();
    headers->setProperty ("Location", elsewhere.url ("/latest.json"));
    redirect.getDynamicObject()->setProperty ("headers", juce::var (headers));
    server.setRoute ("/latest.json", redirect);

    UpdateCheck checker (endpointsAt (server), key.publicKeyText);
    // The 302 fails the check. The server sees exactly one request, and the 100 ms pause gives a
    // followed redirect time to reach the other server before its log is read.
    EXPECT_FALSE (runCheck (checker).ok);
    EXPECT_EQ (server.requests().size(), 1);
    juce::Thread::sleep (100);
    EXPECT_EQ (elsewhere.requests().size(), 0);
}

TEST (UpdateCheck, SilentAndTricklingServersEndInAFailedCheck)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());

    // Neither the connection's own time-out nor the server would end these for fifteen minutes, far
    // beyond the wait for the result: only the request's limit of 1.5 s can end the check in time.
    auto endpoints = endpointsAt (server);
    endpoints.connectTimeoutMs = 900000;
    // The request limit is the only setting short enough to end the check within the wait.
    endpoints.requestLimitMs = 1500;
    UpdateCheck checker (endpoints, testKeyPair().publicKeyText);

    for (const auto* mode : {"silent", "trickle"})
    {
        auto route = LocalServer::route (200, "", mode);
        route.getDynamicObject()->setProperty ("chunk", 100); // 2 kB/s, fast enough for the stream's own checks
        route.getDynamicObject()->setProperty ("hold", 900);
        server.setRoute ("/latest.json", route);

        // The check fails in both modes. The server then logs the connection as closed by the
        // client, so the checker did not leave it open.
        EXPECT_FALSE (runCheck (checker).ok) << mode;
        EXPECT_TRUE (server.waitFor (
            [] (const juce::Array<juce::var>& events)
            { return events.getLast()["event"].toString() == "closed" && events.getLast()["by"] == "client"; },
            patienceMs))
            << mode;
    }
}

TEST (UpdateCheck, DestroyedDuringAHeldRequestDeliversNothingAndCloses)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    auto held = LocalServer::route (200, "", "silent");
    held.getDynamicObject()->setProperty ("hold", 900);
    server.setRoute ("/latest.json", held);
    auto endpoints = endpointsAt (server);
    // The request would be held for fifteen minutes, beyond the test's own time limit: the
    // checker's destruction must end it rather than wait.
    endpoints.connectTimeoutMs = 900000;
    endpoints.requestLimitMs = 900000;

    bool delivered = false, secondDelivered = false;
    auto checker = std::make_unique<UpdateCheck> (endpoints, testKeyPair().publicKeyText);
    // The second call comes while the first request is running, so it is dropped and its callback
    // must never run.
    checker->check ("1.21.0", [&delivered] (UpdateCheck::Result) { delivered = true; });
    checker->check ("1.21.0", [&secondDelivered] (UpdateCheck::Result) { secondDelivered = true; });
    ASSERT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& e) { return e.size() == 1; }, patienceMs));

    // Destruction must end the held request. The server logs the client's close as its second
    // event, well before the fifteen minutes run out.
    checker.reset();
    EXPECT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& events)
                                 { return events.size() == 2 && events[1]["by"].toString() == "client"; },
                                 patienceMs));

    // All messages posted before this point are delivered, and neither callback runs. The server
    // saw only the one request.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (delivered);
    EXPECT_FALSE (secondDelivered);
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (UpdateCheck, AResultPostedBeforeDestructionIsDropped)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/latest.json", LocalServer::route (200, kGoodManifest));

    bool delivered = false;
    auto checker = std::make_unique<UpdateCheck> (endpointsAt (server), testKeyPair().publicKeyText);
    checker->check ("1.21.0", [&delivered] (UpdateCheck::Result) { delivered = true; });
    ASSERT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& e) { return e.size() == 1; }, patienceMs));
    // Once the thread has ended, its result sits in the message queue. Destroying the checker now
    // must keep that result from reaching the callback.
    ASSERT_TRUE (checkEnds (*checker)); // the result is posted, not yet delivered
    checker.reset();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (delivered);
}

TEST (UpdateCheck, ASecondCheckWhileOneRunsIsDropped)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/latest.json", LocalServer::route (200, kGoodManifest));
    UpdateCheck checker (endpointsAt (server), testKeyPair().publicKeyText);

    int first = 0, second = 0;
    checker.check ("1.21.0", [&first] (UpdateCheck::Result) { ++first; });
    checker.check ("1.21.0", [&second] (UpdateCheck::Result) { ++second; });
    // The first check reports exactly once. Waiting for its thread to end and then for the queue
    // to drain shows that the dropped second callback does not run later.
    ASSERT_TRUE (pumpMessagesUntil ([&first] { return first > 0; }, patienceMs));
    ASSERT_TRUE (checkEnds (checker));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
}

// Updates pressed right as the automatic check's result arrives: a check asked for once a result is in starts and
// reports, even while the last check's thread is still on its way out.
TEST (UpdateCheck, ACheckAskedForOnceTheLastResultIsInReports)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    // An empty object fails quickly, so each round is short. What counts here is that a result
    // arrives at all.
    server.setRoute ("/latest.json", LocalServer::route (200, "{}"));
    UpdateCheck checker (endpointsAt (server), testKeyPair().publicKeyText);

    constexpr int rounds = 100;
    int reported = 0;
    std::function<void (UpdateCheck::Result)> onResult = [&] (UpdateCheck::Result)
    {
        // Each new check starts inside the previous result's callback, when that check's thread
        // may still be running. Every one of the 100 rounds must still report.
        if (++reported < rounds)
            checker.check ("1.21.0", onResult);
    };
    checker.check ("1.21.0", onResult);
    EXPECT_TRUE (pumpMessagesUntil ([&reported] { return reported == rounds; }, patienceMs)) << reported;
}

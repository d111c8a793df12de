/*
 * Tests the single-preset file format and the name rules around it: how a Preset record is written
 * to and read from XML, how sanitizeFilename and sanitizeGroupPath clean names, how groupDir and
 * uniqueImportFile choose paths inside the preset folder, and how the reader treats broken,
 * oversized, entity-bearing or non-UTF-8 input. The fixture gives each test its own manager, and
 * loadText writes text to a probe file in appData and reads it back through that manager. A
 * failing write is produced by lowering the process's file-size limit.
 */
#include "PresetTestSupport.h"

#include "presets/PresetPaths.h"
#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"

#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>

using namespace vesk;

namespace
{
class PresetFileTest : public vesk::test::LibraryFixture
{
protected:
    PresetFileTest()
        : manager (makeManager())
    {
    }

    // Always writes to "probe.xml", so a record without a name attribute reads back named "probe".
    std::optional<Preset> loadText (const juce::String& text)
    {
        const auto file = appData.getChildFile ("probe.xml");
        writeText (file, text);
        return manager->loadPresetFromFile (file);
    }

    std::unique_ptr<PresetManager> manager;
};

// A record with every field set and hard values: XML-special characters in the name, a slash in
// the group, very small and very large floats, an unknown id and a repeated id, so the round trip
// tests escaping, order and exact values at once.
Preset fullRecord()
{
    Preset p;
    p.name = "Dark <Lead> & \"Co\"";
    p.group = "Bass/Sub";
    p.category = "Lead";
    p.sourceFile = "song.nsf";
    p.imported = "2026-12-14 09:00";
    p.params = {{"p1Volume", 15.0f}, {"masterVolume", 0.8f},   {"modAttack", 1.0e-6f},
                {"dlTime", 3.0e7f},  {"noSuchId", -0.123456f}, {"p1Volume", 2.0f}};
    p.hasStepSeq = true;
    p.stepSeq[0].numVol = 3;
    p.stepSeq[0].vol = {15, 9, 0};
    p.stepSeq[7].numPitch = 2;
    p.stepSeq[7].pitchLoop = true;
    p.stepSeq[7].pitch[0] = -12;
    p.stepSeq[7].pitch[1] = 12;
    p.hasSplitMap = true;
    // Fills the split map with 16, 15, … 9.
    for (int j = 0; j < 8; ++j)
        p.splitMap[j] = 16 - j;
    return p;
}
} // namespace

TEST_F (PresetFileTest, MinimalRecordWritesOnlyItsName)
{
    Preset p;
    p.name = "Bare";
    juce::XmlElement e ("BrennikPreset");
    writePresetXml (p, e);
    // A record with only a name gives one attribute and no children: empty fields, lists and maps
    // are left out.
    EXPECT_EQ (e.getNumAttributes(), 1);
    EXPECT_EQ (e.getStringAttribute ("name"), "Bare");
    EXPECT_EQ (e.getNumChildElements(), 0);

    // The name attribute is written even when the name is empty.
    p.name = {};
    juce::XmlElement empty ("BrennikPreset");
    writePresetXml (p, empty);
    EXPECT_TRUE (empty.hasAttribute ("name"));
    EXPECT_EQ (empty.getNumAttributes(), 1);
}

TEST_F (PresetFileTest, SavedFileHasTheDocumentTextForm)
{
    Preset p;
    p.name = "Form";
    p.params = {{"p1Volume", 15.0f}, {"masterVolume", 0.5f}};
    const auto file = presetDir().getChildFile ("Form.xml");
    ASSERT_TRUE (manager->savePresetToFile (p, file));

    const auto text = file.loadFileAsString();
    // The saved text has a UTF-8 declaration, CRLF line ends, a blank line after the declaration
    // and two-space indents; 15.0f is written as "15.0".
    EXPECT_TRUE (
        text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BrennikPreset name=\"Form\">\r\n"))
        << text;
    EXPECT_TRUE (text.contains ("\r\n  <Param id=\"p1Volume\" value=\"15.0\"/>\r\n")) << text;
    EXPECT_TRUE (text.contains ("value=\"0.5\"")) << text;
}

TEST_F (PresetFileTest, RecordRoundTripsThroughAFileExceptItsGroup)
{
    const auto original = fullRecord();
    const auto file = presetDir().getChildFile ("x.xml");
    ASSERT_TRUE (manager->savePresetToFile (original, file));
    // The group is written into the file, yet reading it back gives an empty group.
    EXPECT_TRUE (file.loadFileAsString().contains ("group=\"Bass/Sub\""));

    const auto back = manager->loadPresetFromFile (file);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->name, original.name);
    EXPECT_EQ (back->category, original.category);
    EXPECT_EQ (back->sourceFile, original.sourceFile);
    EXPECT_EQ (back->imported, original.imported);
    EXPECT_TRUE (back->group.isEmpty());
    // Repeated and unknown ids come back in their original order; each value is compared exactly,
    // with no tolerance.
    ASSERT_EQ (back->params.size(), original.params.size());
    for (size_t i = 0; i < original.params.size(); ++i)
    {
        EXPECT_EQ (back->params[i].first, original.params[i].first);
        EXPECT_EQ (back->params[i].second, original.params[i].second) << original.params[i].first; // bit-equal
    }
    EXPECT_TRUE (back->hasStepSeq);
    EXPECT_EQ (back->stepSeq[0].numVol, 3);
    EXPECT_EQ (back->stepSeq[0].vol[1], 9);
    EXPECT_TRUE (back->stepSeq[7].pitchLoop);
    EXPECT_EQ (back->stepSeq[7].pitch[0], -12);
    EXPECT_TRUE (back->hasSplitMap);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (back->splitMap[j], 16 - j);
}

TEST_F (PresetFileTest, ReaderFillsGapsWithDefaults)
{
    // A lower-case root name is accepted, a group attribute is ignored, a Param without a value
    // reads 0, one without an id gets an empty id, and "2.5e1" reads as 25.
    const auto p = loadText ("<brennikpreset group=\"Elsewhere\" category=\"\">"
                             "<Param id=\"p1Volume\"/><Param value=\"abc\"/><Param id=\"mystery\" value=\"2.5e1\"/>"
                             "<SplitMap v3=\"12\" v0=\"0\" v7=\"99\"/><SplitMap v1=\"9\"/><Other/></brennikpreset>");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->name, "probe"); // fallback: the file name without extension
    EXPECT_TRUE (p->group.isEmpty());
    ASSERT_EQ (p->params.size(), 3u);
    EXPECT_EQ (p->params[0], std::make_pair (juce::String ("p1Volume"), 0.0f));
    EXPECT_EQ (p->params[1], std::make_pair (juce::String(), 0.0f));
    EXPECT_EQ (p->params[2], std::make_pair (juce::String ("mystery"), 25.0f));
    EXPECT_FALSE (p->hasStepSeq);
    EXPECT_TRUE (p->hasSplitMap);
    // Values are kept within 1 to 16: v0 = 0 reads as 1 and v7 = 99 as 16; only the first SplitMap
    // counts, so v1 = 9 in the second changes nothing.
    const int expected[8] = {1, 2, 3, 12, 4, 5, 6, 16};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (p->splitMap[j], expected[j]) << j;

    // A bank document, an unclosed element and a missing file all give no record; an empty name
    // attribute stays empty instead of falling back to the file name.
    EXPECT_FALSE (loadText ("<BrennikBank name=\"b\"><BrennikPreset name=\"x\"/></BrennikBank>").has_value());
    EXPECT_FALSE (loadText ("<BrennikPreset name=\"x\">").has_value());
    EXPECT_FALSE (manager->loadPresetFromFile (appData.getChildFile ("missing.xml")).has_value());
    EXPECT_EQ (loadText ("<BrennikPreset name=\"\"/>")->name, "");
}

TEST_F (PresetFileTest, ValuesNoFloatCanHoldReadAsZero)
{
    // NaN, −inf, 1e999 and −1e300 lie outside float range, and the zero with a huge exponent must
    // not overflow; the last value has a leading blank, a padded exponent and a trailing letter.
    const auto p = loadText ("<BrennikPreset><Param id=\"a\" value=\"nan\"/><Param id=\"b\" value=\"-inf\"/>"
                             "<Param id=\"c\" value=\"1e999\"/><Param id=\"d\" value=\"-1e300\"/>"
                             "<Param id=\"e\" value=\"3.0e38\"/><Param id=\"f\" value=\"0E8000000119209280\"/>"
                             "<Param id=\"g\" value=\" -2.5E-0001x\"/></BrennikPreset>");
    ASSERT_TRUE (p.has_value());
    ASSERT_EQ (p->params.size(), 7u);
    // Each of these reads as 0; 3.0e38 still fits in a float and is kept.
    for (size_t i : {0u, 1u, 2u, 3u, 5u})
        EXPECT_EQ (p->params[i].second, 0.0f) << p->params[i].first;
    EXPECT_EQ (p->params[4].second, 3.0e38f);
    // The leading blank and trailing letter are ignored, so the value is −2.5 × 10⁻¹ = −0.25.
    EXPECT_EQ (p->params[6].second, -0.25f);

    // A record holding such a value in memory is saved as 0 as well.
    Preset made;
    // An infinite value held in memory is also written so that it reads back as 0.
    made.params = {{"x", std::numeric_limits<float>::infinity()}};
    const auto file = presetDir().getChildFile ("made.xml");
    ASSERT_TRUE (manager->savePresetToFile (made, file));
    EXPECT_EQ (manager->loadPresetFromFile (file)->params[0].second, 0.0f);
}

TEST_F (PresetFileTest, SanitizedFileNames)
{
    // Path separators and reserved characters become '_'; leading blanks go; trailing blanks, then
    // trailing dots, are dropped once each, so "Lead ." keeps its blank and " .. . " ends as "..
    // "; a name left empty becomes "Untitled", while leading dots and '~' stay.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b\\c:d?e", "a_b_c_d_e"}, {"*\"<>|", "_____"}, {" .. . ", ".. "},   {" ... ", "Untitled"},  {"", "Untitled"},
        {"..", "Untitled"},          {"Lead.", "Lead"},   {"Lead .", "Lead "}, {".hidden", ".hidden"}, {"~", "~"},
        {"  Pad  ", "Pad"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitizeFilename (in), out) << in;
    // Letters outside ASCII pass through unchanged.
    EXPECT_EQ (sanitizeFilename (juce::CharPointer_UTF8 ("K\xc3\xb6rper")), juce::CharPointer_UTF8 ("K\xc3\xb6rper"));
}

// Appends one code point at a time, so characters above 0xffff can be given as a single number.
juce::String codePoints (std::initializer_list<juce::juce_wchar> chars)
{
    juce::String s;
    for (const auto c : chars)
        s += juce::String::charToString (c);
    return s;
}

TEST_F (PresetFileTest, FileNamesLoseControlAndInvisibleCharacters)
{
    // Direction marks, embeddings, overrides, isolates and invisible format characters, each between
    // two letters, where it would make one name show as another.
    for (const juce::juce_wchar c : {0x61c,  0x200e, 0x200f, 0x202a, 0x202b, 0x202c,  0x202d,  0x202e, 0x2066, 0x2067,
                                     0x2068, 0x2069, 0x200b, 0x200c, 0x200d, 0x2060,  0x2061,  0x2062, 0x2063, 0x2064,
                                     0xfeff, 0xad,   0x180e, 0x206a, 0xfff9, 0x1d173, 0xe0001, 0xe0041})
        EXPECT_EQ (sanitizeFilename ("Bass" + codePoints ({c}) + "Lead"), juce::String ("BassLead"))
            << juce::String::toHexString ((int)c);

    // Tabs and newlines become blanks, a run of them becomes one blank, and at either end they are
    // trimmed; a name made only of such characters becomes "Untitled".
    const std::pair<juce::String, juce::String> cases[] = {
        {"Soft\tPad", "Soft Pad"},
        {"Soft \t\nPad", "Soft Pad"},
        {"\tPad\t", "Pad"},
        {"Lead " + codePoints ({0x202e}) + "lmx.exe", "Lead lmx.exe"},
        {codePoints ({0x202e, 0x200b, 0xfeff, '\t'}), "Untitled"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitizeFilename (in), out) << in;

    // Joiners that join, and the marks that shape what is drawn, stay: names that were valid keep their file.
    for (const auto& name : {codePoints ({0x1f469, 0x200d, 0x1f4bb}), codePoints ({0x2764, 0xfe0f, 0x200d, 0x1f525}),
                             codePoints ({0x645, 0x6cc, 0x200c, 0x62e, 0x648, 0x627, 0x647, 0x645}),
                             codePoints ({0x915, 0x94d, 0x200d, 0x937}),
                             codePoints ({0x1f3f4, 0xe0067, 0xe0062, 0xe0065, 0xe006e, 0xe0067, 0xe007f}),
                             codePoints ({0x600, 0x661, 0x662}), "Lead " + codePoints ({0x1f3b9}) + " Soft"})
        EXPECT_EQ (sanitizeFilename (name), name) << name;
}

TEST_F (PresetFileTest, FileNamesLoseWhatDrawsNothingWhereItStands)
{
    // Variation selectors where they select nothing, the combining grapheme joiner, the Hangul
    // fillers, the inherent vowels of Khmer, the Mongolian free variation selectors and the code
    // points kept free for invisible characters: each after a name, inside it, and alone.
    for (const juce::juce_wchar c :
         {0xfe0f, 0xfe0e, 0xfe00, 0x34f,  0x3164,  0xffa0,  0x115f, 0x1160,  0x17b4,  0x17b5,
          0x180b, 0x180c, 0x180d, 0x180f, 0xe0100, 0xe01ef, 0xfff0, 0xe0000, 0xe0080, 0xe0fff})
    {
        // Each character is checked after a name, inside it, and doubled on its own.
        const auto hex = juce::String::toHexString ((int)c);
        EXPECT_EQ (sanitizeFilename ("Bass" + codePoints ({c})), juce::String ("Bass")) << hex;
        EXPECT_EQ (sanitizeFilename ("Bass" + codePoints ({c}) + "Lead"), juce::String ("BassLead")) << hex;
        EXPECT_EQ (sanitizeFilename (codePoints ({c, c})), juce::String ("Untitled")) << hex;
    }

    // Where a character of those gives what stands before it another form, or completes a syllable,
    // it stays: names that were valid keep their file. A second selector selects nothing more.
    const std::pair<juce::String, juce::String> cases[] = {
        {codePoints ({0x2764, 0xfe0f}), codePoints ({0x2764, 0xfe0f})},
        {codePoints ({0x263a, 0xfe0e}), codePoints ({0x263a, 0xfe0e})},
        {codePoints ({'1', 0xfe0f, 0x20e3}), codePoints ({'1', 0xfe0f, 0x20e3})},
        {codePoints ({'1', 0xfe0f}), "1"},
        {codePoints ({0x2269, 0xfe00}), codePoints ({0x2269, 0xfe00})},
        {codePoints ({0x845b, 0xe0101}), codePoints ({0x845b, 0xe0101})},
        {codePoints ({0x845b, 0xfe00}), codePoints ({0x845b, 0xfe00})},
        {codePoints ({0x1820, 0x180b, 0x1821}), codePoints ({0x1820, 0x180b, 0x1821})},
        {codePoints ({0x1000, 0xfe00}), codePoints ({0x1000, 0xfe00})},
        {codePoints ({0x115f, 0x1161}), codePoints ({0x115f, 0x1161})},
        {codePoints ({0x1100, 0x1160}), codePoints ({0x1100, 0x1160})},
        {codePoints ({0x115f, 0x1160}), "Untitled"},
        {codePoints ({0x1f3b9, 0xfe0f, 0xfe0f}), codePoints ({0x1f3b9, 0xfe0f})},
        {codePoints ({0x2764, 0xfe0f, 0xfe0f, 0x200d, 0x1f525}), codePoints ({0x2764, 0xfe0f, 0x200d, 0x1f525})},
        {codePoints ({'a', 0xe0101}), "a"},
        {codePoints ({0xfe0f, 0x1f3b9}), codePoints ({0x1f3b9})},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitizeFilename (in), out) << in;
}

TEST_F (PresetFileTest, FileNamesAreCleanedBeforeTheyAreCut)
{
    // What cleaning drops takes no room from the name: two names that look different keep
    // different files however much invisible text stands before them.
    const auto hidden = [] (juce::juce_wchar c, int n) { return juce::String::repeatedString (codePoints ({c}), n); };
    // 251 letters plus ".xml" is 255 bytes, so 251 bytes is the longest stem.
    const auto letters = juce::String::repeatedString ("x", 251);
    // 84 zero-width characters of 3 UTF-8 bytes each are 252 bytes, so cutting before cleaning
    // would leave no room for "Bass" and "Lead" and both would end up with the same file.
    const std::pair<juce::String, juce::String> cases[] = {
        {hidden (0x200b, 84) + "Bass", "Bass"},
        {hidden (0x200b, 84) + "Lead", "Lead"},
        {hidden (0x202e, 1000) + "Lead", "Lead"},
        {hidden (0xfe0f, 100) + "Pad", "Pad"},
        {hidden (' ', 300) + "Pad", "Pad"},
        {hidden ('\t', 300) + "Pad", "Pad"},
        {"Pad" + hidden (0x200b, 300) + "Lead", "PadLead"},
        {letters + hidden (0x200b, 10) + "yz", letters},
        {letters.dropLastCharacters (1) + hidden (0x200b, 10) + "yz", letters.dropLastCharacters (1) + "y"},
    };
    // The last two cases show the cut falls after cleaning: 251 letters drop "yz", while 250
    // letters keep "y".
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitizeFilename (in), out) << in.substring (0, 40);

    // Group folders alike, each level at most 255 bytes.
    EXPECT_EQ (sanitizeGroupPath (hidden (0x200b, 85) + "Bass/" + hidden (0x200b, 85) + "Lead"), "Bass/Lead");
}

TEST_F (PresetFileTest, SanitizedGroupPaths)
{
    // Leading, trailing and doubled slashes vanish, "." and ".." levels are dropped, a backslash
    // splits levels, ':' becomes '_', blanks are trimmed per level, and "~" stays as a plain
    // folder name.
    const std::pair<const char*, const char*> cases[] = {
        {"/Bass\\Sub/../Dr:y/", "Bass/Sub/Dr_y"}, {" // . / .. / ", ""}, {"a//b", "a/b"},
        {" Keys / Soft ", "Keys/Soft"},           {"~/x", "~/x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitizeGroupPath (in), out) << in;
}

TEST_F (PresetFileTest, GroupFoldersAndFileNamesNeverLeaveTheBase)
{
    const auto base = presetDir();
    for (const char* group : {"..", "../..", "~", "~root", "/etc", "a/../../b", "./x/."})
        EXPECT_TRUE (groupDir (base, group).isAChildOf (base) || groupDir (base, group) == base) << group;
    EXPECT_EQ (groupDir (base, "~").getFileName(), "~");
    // A "~" name gives a file directly in the base.
    EXPECT_EQ (uniqueImportFile (base, "~").getParentDirectory(), base);
    EXPECT_EQ (uniqueImportFile (base, "~user").getFileName(), "~user.xml");
}

TEST_F (PresetFileTest, UniqueImportFileSkipsEveryTakenName)
{
    const auto base = presetDir();
    writeText (base.getChildFile ("Pad.xml"), "x");
    writeText (base.getChildFile ("Pad 2.xml"), "x");
    // "Pad" and "Pad 2" are taken, so the first free name is "Pad 3"; numbering starts at 2.
    EXPECT_EQ (uniqueImportFile (base, "Pad").getFileName(), "Pad 3.xml");
    // A folder or a link that leads nowhere holds a name as a file does: no file can be made there.
    base.getChildFile ("Lead.xml").createDirectory();
    EXPECT_EQ (uniqueImportFile (base, "Lead").getFileName(), "Lead 2.xml");
    // Makes a link named "Bell.xml" that points at a missing "Gone".
    ASSERT_TRUE (base.getChildFile ("Gone").createSymbolicLink (base.getChildFile ("Bell.xml"), true));
    EXPECT_EQ (uniqueImportFile (base, "Bell").getFileName(), "Bell 2.xml");
}

TEST_F (PresetFileTest, DocumentTypesAndEntitiesAreRefused)
{
    const auto secret = appData.getChildFile ("secret.txt");
    writeText (secret, "TOP-SECRET");
    // The document declares an entity that refers to a local file and uses it in the name
    // attribute; the whole document must be refused, not read with the entity left unresolved.
    const auto doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE BrennikPreset [<!ENTITY s SYSTEM \"" +
                         secret.getFullPathName() + "\">]>\n<BrennikPreset name=\"&s;\"/>";
    EXPECT_FALSE (loadText (doctype).has_value());
    // A lower-case doctype is refused as well.
    EXPECT_FALSE (loadText ("<!doctype x><BrennikPreset name=\"y\"/>").has_value());

    // The same trick inside a bank imports nothing.
    const auto bank = appData.getChildFile ("evil.veskbank");
    writeText (bank, "<?xml version=\"1.0\"?>\n<!DOCTYPE BrennikBank [<!ENTITY s SYSTEM \"" + secret.getFullPathName() +
                         "\">]>\n<BrennikBank><BrennikPreset name=\"&s;\"/></BrennikBank>");
    // The bank imports no entries, importing the file as a single preset fails with −1, and the
    // preset folder stays empty.
    EXPECT_EQ (manager->importBank (bank, nullptr), 0);
    EXPECT_EQ (manager->importPreset (bank), -1);
    EXPECT_EQ (presetDir().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetFileTest, ProcessingInstructionsInsideTheDocumentAreRefused)
{
    // The parser would never return from this one.
    EXPECT_FALSE (
        loadText ("<?xml version=\"1.0\"?>\n<BrennikPreset name=\"x\"><?pi x?>text</BrennikPreset>").has_value());
    // A declaration with CRLF and a blank line, as the writer itself produces, is still accepted.
    EXPECT_TRUE (
        loadText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BrennikPreset name=\"x\"/>").has_value());
}

TEST_F (PresetFileTest, TextThatIsNotStrictUtf8IsReadAsWindows1252)
{
    const auto file = appData.getChildFile ("bytes.xml");
    // Writes raw bytes with no conversion, so the test controls exactly which byte sequences the
    // reader sees.
    const auto load = [&] (const char* bytes)
    {
        file.replaceWithData (bytes, std::strlen (bytes));
        return manager->loadPresetFromFile (file);
    };
    // An overlong form of 'b' that the framework's own check lets through.
    const auto overlong = load ("<BrennikPreset name=\"a\xc1\xa2\xe0\x96\x9bz\"/>");
    ASSERT_TRUE (overlong.has_value());
    EXPECT_EQ (overlong->name,
               juce::String (juce::CharPointer_UTF8 ("a\xc3\x81\xc2\xa2\xc3\xa0\xe2\x80\x93\xe2\x80\xbaz")));
    // A name with a byte that is not valid UTF-8 is read as Windows-1252 and comes back as the
    // same letter in UTF-8.
    EXPECT_EQ (load ("<BrennikPreset name=\"K\xf6rper\"/>")->name,
               juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6rper")));
    // A byte-order mark in front of valid UTF-8 does not become part of the name.
    EXPECT_EQ (load ("\xef\xbb\xbf<BrennikPreset name=\"K\xc3\xb6rper\"/>")->name,
               juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6rper")));
}

TEST_F (PresetFileTest, OversizedAndNonRegularFilesAreNotRead)
{
    const juce::String param ("<Param id=\"p1Volume\" value=\"1.0\"/>");
    // (max / length) + 1 copies of the parameter put the content above maxPresetBytes by at least
    // one entry.
    const auto big = "<BrennikPreset name=\"Big\">" +
                     juce::String::repeatedString (param, (int)(xmlfile::maxPresetBytes / param.length()) + 1) +
                     "</BrennikPreset>";
    EXPECT_FALSE (loadText (big).has_value());
    // A device that never ends and a directory are not regular files and give no record.
    EXPECT_FALSE (manager->loadPresetFromFile (juce::File ("/dev/zero")).has_value());
    EXPECT_FALSE (manager->loadPresetFromFile (presetDir()).has_value());
}

TEST_F (PresetFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const auto file = presetDir().getChildFile ("Keep.xml");
    Preset small;
    small.name = "Keep";
    ASSERT_TRUE (manager->savePresetToFile (small, file));
    const auto before = file.loadFileAsString();

    auto big = fullRecord();
    // 2000 extra parameters take the file well past the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        big.params.emplace_back ("p" + juce::String (i), (float)i);

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit old;
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    // Passing the file-size limit sends SIGXFSZ, which by default ends the process; ignored, the
    // write fails with an error instead.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
    const bool written = manager->savePresetToFile (big, file);
    // The limit and handler are restored right away, so the checks and later tests can write
    // freely.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), before);
    // Only "Keep.xml" remains: the partial temporary file was removed.
    EXPECT_EQ (presetDir().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetFileTest, ALeftoverFromACrashedWriteIsNotAPreset)
{
    Preset p;
    p.name = "Pad";
    ASSERT_TRUE (manager->savePresetToFile (p, presetDir().getChildFile ("Pad.xml")));
    // What a crash between writing and renaming leaves behind: a partial temporary file.
    writeText (presetDir().getChildFile (".Pad.xml.tmp-1a2b3c"), "<?xml version=\"1.0\"?><BrennikPreset name=\"Pa");
    manager->refreshUserPresets();
    // After a refresh only "Pad" is listed; the partial file is not read as a preset.
    EXPECT_EQ (vesk::test::userNames (*manager), std::vector<juce::String>{"Pad"});
}

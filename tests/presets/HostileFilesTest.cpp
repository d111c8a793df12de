/*
 * Tests that the preset library copes with hostile or malformed files: XML nested deep enough to
 * exhaust the parser's stack, UTF-16 text at odd addresses or without a byte-order mark, overlong
 * names and group paths, banks beyond the entry cap, symbolic links out of the library, and
 * favourites written by two processes at once. Most tests write files by hand into the fixture's
 * application-data folder, make a manager, and check what it loads, refuses or leaves untouched.
 * Tests that make many synced writes use inMemoryAppData, whose folder the destructor deletes.
 */
#include "PresetTestSupport.h"

#include "chipimport/VgmImporter.h"
#include "presets/PresetPaths.h"
#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"
#include "support/HostileInputs.h"

#include <cstring>
#include <vector>

using namespace vesk;

namespace
{
class HostileFilesTest : public vesk::test::LibraryFixture
{
protected:
    ~HostileFilesTest() override
    {
        // A default File means no memory folder was made, so there is nothing to delete.
        if (memoryFolder != juce::File())
            memoryFolder.deleteRecursively();
    }

    // An application-data folder in memory where the system offers one: for tests that make
    // thousands of synced writes.
    juce::File inMemoryAppData()
    {
        // /dev/shm is memory-backed where it exists; elsewhere a subfolder of appData is used, and
        // getNonexistentChildFile picks a name not already taken.
        const juce::File shm ("/dev/shm");
        memoryFolder =
            shm.isDirectory() ? shm.getNonexistentChildFile ("brennik-test", "") : appData.getChildFile ("mem");
        memoryFolder.createDirectory();
        return memoryFolder;
    }

    juce::File memoryFolder;
};

juce::String nestedAt (int depth)
{
    // Passes depth - 1 so that nestedAt (maxNestingDepth) is the deepest document that still
    // parses, as the next test checks.
    return testsupport::nestedXml ("BrennikPreset", depth - 1, " name=\"Deep\"");
}

// Nesting is counted in the raw text first, so a document too deep is refused through both the
// text and the byte entry points.
TEST_F (HostileFilesTest, NestingIsMeasuredBeforeParsing)
{
    EXPECT_NE (xmlfile::parseText (nestedAt (xmlfile::maxNestingDepth)), nullptr);
    EXPECT_EQ (xmlfile::parseText (nestedAt (xmlfile::maxNestingDepth + 1)), nullptr);
    // About 190 KB: enough to overflow an 8 MiB stack in the parser.
    EXPECT_EQ (xmlfile::parseText (nestedAt (27000)), nullptr);
    EXPECT_EQ (xmlfile::parseBytes (nestedAt (27000).toRawUTF8(), nestedAt (27000).getNumBytesAsUTF8()), nullptr);

    // What the parser reads as content must count, whatever hides it from a simple scan.
    const juce::String deepTricks[] = {
        juce::String::repeatedString ("<a x=\"&\" ;>", 200) + "<b/>",   // a name reference runs to ';'
        juce::String::repeatedString ("<a x=\"&zz;\">", 200) + "<b/>",  // an unknown entity
        juce::String::repeatedString ("<a <!-- c --> >", 200) + "<b/>", // a comment inside the tag
        juce::String::repeatedString ("< a>", 200) + "<b/>",            // a gap after '<'
        juce::String::repeatedString ("<a x='<'>", 200) + "<b/>",       // '<' in a value
        juce::String::repeatedString ("<a>&#x;", 200) + "<b/>",         // an empty reference
        juce::String::repeatedString ("<a><!--", 200) + "<b/>",         // an open comment
    };
    // Each case opens 200 elements behind a construct that hides the '<' or the tag from a naive
    // scan, and must still come back null.
    for (const auto& text : deepTricks)
        EXPECT_EQ (xmlfile::parseText (text + juce::String::repeatedString ("</a>", 200)), nullptr)
            << text.substring (0, 20);

    // Ordinary features of real files still read, '>' in values and references included.
    const auto fine =
        xmlfile::parseText ("<?xml version=\"1.0\"?>\r\n<!-- saved <by> hand -->\r\n<R n=\"a>b &amp; &#60;&#x3E;\">"
                            "<![CDATA[<x><y>]]><C v='1'/>t &lt;&gt; x<D >q</D ></R>\n");
    // This document has a declaration, a comment holding angle brackets, '>' inside a value, named
    // and numeric references, CDATA holding tags and spaces before '>'.
    ASSERT_NE (fine, nullptr);
    EXPECT_EQ (fine->getStringAttribute ("n"), "a>b & <>");
    // Four children: the CDATA text, C, the text between C and D, and D.
    EXPECT_EQ (fine->getNumChildElements(), 4);
}

// One over-deep preset among good ones is skipped; an over-deep favourites file loads as empty; an
// over-deep bank imports nothing and fails as a single preset.
TEST_F (HostileFilesTest, ADeeplyNestedPresetIsSkippedAndTheRestOfTheLibraryLoads)
{
    writePreset ("Before.xml", "Before");
    writeText (presetDir().getChildFile ("Deep.xml"), nestedAt (27000));
    writePreset ("Group/Zed.xml", "Zed");
    writeText (appData.getChildFile ("Presets-favorites.xml"), testsupport::nestedXml ("Favorites", 27000));

    const auto manager = makeManager();
    EXPECT_EQ (vesk::test::userNames (*manager), (std::vector<juce::String>{"Before", "Zed"}));
    EXPECT_TRUE (manager->favorites.isEmpty());

    const auto bank = appData.getChildFile ("deep.veskbank");
    writeText (bank, testsupport::nestedXml ("BrennikBank", 27000));
    EXPECT_EQ (manager->importBank (bank, nullptr), 0);
    EXPECT_EQ (manager->importPreset (bank), -1);
}
} // namespace

namespace
{
TEST_F (HostileFilesTest, Utf16TextAtAnOddAddressIsRead)
{
    // A host's state may start at any address; the decoder reads the text two bytes at a time.
    const juce::String text (juce::CharPointer_UTF8 ("<BrennikPreset name=\"K\xc3\xb6ln\"/>"));
    juce::MemoryOutputStream utf16;
    // 0xff then 0xfe is the little-endian byte-order mark, and writeShort writes little-endian, so
    // each character goes out as one UTF-16 unit.
    utf16.writeByte ((char)0xff);
    utf16.writeByte ((char)0xfe);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        utf16.writeShort ((short)*p);

    std::vector<char> buffer (utf16.getDataSize() + 1);
    // Copying one byte into the buffer puts the text at an odd address.
    std::memcpy (buffer.data() + 1, utf16.getData(), utf16.getDataSize());
    const auto root = xmlfile::parseBytes (buffer.data() + 1, utf16.getDataSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6ln")));
}

TEST_F (HostileFilesTest, Utf16IsToldWithoutAMarkAndItsSurrogatesAreDecoded)
{
    // <BrennikPreset name="X"/> in UTF-16 units, with the name's units given by each case.
    const auto document = [] (std::vector<juce::uint16> nameUnits, bool mark, bool little, size_t extraBytes)
    {
        std::vector<juce::uint16> units;
        if (mark)
            units.push_back (0xfeff);
        for (const char c : std::string ("<BrennikPreset name=\""))
            units.push_back ((juce::uint16)c);
        units.insert (units.end(), nameUnits.begin(), nameUnits.end());
        for (const char c : std::string ("\"/>"))
            units.push_back ((juce::uint16)c);
        std::vector<juce::uint8> bytes;
        for (const auto u : units)
        {
            // Picks the byte order per unit: low byte first when little is set, high byte first
            // otherwise.
            bytes.push_back ((juce::uint8) (little ? u & 0xff : u >> 8));
            bytes.push_back ((juce::uint8) (little ? u >> 8 : u & 0xff));
        }
        // Trailing zero bytes test that padding after the text is ignored.
        bytes.insert (bytes.end(), extraBytes, 0);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<juce::uint16> nameUnits;
        bool mark, little;
        size_t extraBytes;
        // Entries left out are zero, so the array ends in a terminator that CharPointer_UTF32
        // stops at.
        juce::juce_wchar expected[3];
    };
    // A surrogate pair joins into one character, a lone half becomes U+FFFD, byte order is found
    // without a mark, and a trailing odd byte or NUL units are dropped.
    const Case cases[] = {
        {"a pair joined", {0xd83c, 0xdfb5}, true, true, 0, {0x1f3b5}},
        {"a lone high half", {0xd83c, 'a'}, true, true, 0, {0xfffd, 'a'}},
        {"a lone low half", {'a', 0xdfb5}, true, false, 0, {'a', 0xfffd}},
        {"little-endian without a mark", {0xe9, 0x20ac}, false, true, 0, {0xe9, 0x20ac}},
        {"big-endian without a mark", {0xe9, 0x20ac}, false, false, 0, {0xe9, 0x20ac}},
        {"an odd byte after the text", {'k'}, true, true, 1, {'k'}},
        {"NUL units after the text", {'k'}, false, true, 6, {'k'}},
    };
    for (const auto& c : cases)
    {
        const auto bytes = document (c.nameUnits, c.mark, c.little, c.extraBytes);
        const auto root = xmlfile::parseBytes (bytes.data(), bytes.size());
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF32 (c.expected))) << c.what;
    }
}

TEST_F (HostileFilesTest, LongNamesAndDeepGroupPathsAreCutToFit)
{
    // A name of 200,000 characters keeps its first 251 bytes (room for ".xml" in a 255-byte file
    // name), never half a character.
    const auto huge = juce::String::repeatedString ("ab", 100000);
    // "ab" is single-byte text, so the 251-byte cut is also 251 characters.
    EXPECT_EQ (sanitizeFilename (huge), huge.substring (0, 251));
    const juce::String wide (juce::CharPointer_UTF8 ("\xc3\xb6")); // two bytes each
    const auto cutWide = sanitizeFilename (juce::String::repeatedString (wide, 200));
    // A 251-byte cut would split a two-byte character, so it stops at 250 bytes, 125 characters.
    EXPECT_EQ (cutWide.getNumBytesAsUTF8(), 250u);
    EXPECT_EQ (cutWide, juce::String::repeatedString (wide, 125));
    // Characters that cleaning turns into underscores count as underscores.
    EXPECT_EQ (sanitizeFilename (juce::String::repeatedString ("?", 300)), juce::String::repeatedString ("_", 251));
    // A name of only dots is left with nothing usable and becomes "Untitled".
    EXPECT_EQ (sanitizeFilename (juce::String::repeatedString (".", 100000)), "Untitled");

    // A group path keeps 16 levels of at most 255 bytes each.
    juce::StringArray levels;
    for (int i = 0; i < 40; ++i)
        levels.add ("g" + juce::String (i));
    levels.set (1, juce::String::repeatedString ("x", 100000));
    // Forty levels go in, with level 1 of 100,000 bytes; sixteen come out, g0 to g15, and the long
    // level is cut to 255 bytes.
    const auto cleaned = juce::StringArray::fromTokens (sanitizeGroupPath (levels.joinIntoString ("/")), "/", "");
    ASSERT_EQ (cleaned.size(), 16);
    EXPECT_EQ (cleaned[0], "g0");
    EXPECT_EQ (cleaned[1], juce::String::repeatedString ("x", 255));
    EXPECT_EQ (cleaned[15], "g15");
}
} // namespace

namespace
{
// A bank of maxBankEntries + 3 presets all named Pad imports only up to the cap, numbering equal
// names and skipping numbers already taken.
TEST_F (HostileFilesTest, ABankImportsAtMostTenThousandEntriesAndNumbersEqualNamesInTurn)
{
    const auto library = inMemoryAppData();
    const auto presets = library.getChildFile ("Presets");

    // Equal names, one numbered file already taken, and more entries than the cap.
    const int entries = PresetManager::maxBankEntries + 3;
    // This file takes the name "Pad 3.xml" before the import, so that number must be skipped and
    // the file left as it is.
    writeText (presets.getChildFile ("Pad 3.xml"), "<BrennikPreset name=\"Earlier\"/>");
    juce::MemoryOutputStream bank;
    bank << "<BrennikBank name=\"Flood\">";
    for (int i = 0; i < entries; ++i)
        bank << "<BrennikPreset name=\"Pad\"/>";
    bank << "</BrennikBank>";
    const auto file = library.getChildFile ("flood.veskbank");
    writeText (file, bank.toString());

    PresetManager manager (library);
    juce::File first;
    EXPECT_EQ (manager.importBank (file, &first), PresetManager::maxBankEntries);
    EXPECT_EQ (first.getFileName(), "Pad.xml");
    EXPECT_EQ (presets.getNumberOfChildFiles (juce::File::findFiles, "*.xml"), PresetManager::maxBankEntries + 1);
    EXPECT_TRUE (presets.getChildFile ("Pad 2.xml").existsAsFile());
    EXPECT_EQ (manager.loadPresetFromFile (presets.getChildFile ("Pad 3.xml"))->name, "Earlier");
    // Trace: Pad, Pad 2, then Pad 4 to Pad 10001 make 1 + 1 + 9998 = 10000 imports, so Pad 10001
    // is the last and Pad 10002 is never written.
    EXPECT_TRUE (presets.getChildFile ("Pad 10001.xml").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Pad 10002.xml").exists());
}
} // namespace

namespace
{
// Two links inside the preset folder lead to Outside, and every write, create, rename, move or
// delete through them must be refused, leaving Outside as it was.
TEST_F (HostileFilesTest, NothingIsCreatedWrittenOrDeletedThroughALinkOutOfTheLibrary)
{
    const auto outside = appData.getChildFile ("Outside");
    ASSERT_TRUE (outside.getChildFile ("Kept").createDirectory().wasOk());
    writeText (outside.getChildFile ("Victim.xml"), "<BrennikPreset name=\"Victim\"/>");
    presetDir().createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (presetDir().getChildFile ("Linked"), true));
    // A link named VGM covers the chip importer's folder, since its scan uses the category
    // "VGM/Song".
    ASSERT_TRUE (outside.createSymbolicLink (presetDir().getChildFile ("VGM"), true));
    const auto untouched = [&]
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (outside, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (outside));
        // Sorting makes the check independent of the order the iterator lists entries in.
        names.sort (false);
        return names == juce::StringArray ("Kept", "Victim.xml") &&
               outside.getChildFile ("Victim.xml").loadFileAsString().contains ("Victim");
    };

    auto manager = makeManager();
    vesk::test::ParameterHost host;

    // Import: a group below the link would have been created outside before the check.
    const auto bank = appData.getChildFile ("b.veskbank");
    writeText (bank, "<BrennikBank><BrennikPreset name=\"Out\" group=\"Linked/Sub/Deeper\"/></BrennikBank>");
    EXPECT_EQ (manager->importBank (bank, nullptr), 0);
    EXPECT_TRUE (untouched());

    // Saving into a linked group, or a new group below one.
    EXPECT_FALSE (manager->saveUserPreset ("Saved", host.apvts, nullptr, "Linked", false));
    EXPECT_FALSE (manager->saveUserPreset ("Saved", host.apvts, nullptr, "Linked/New", false));
    EXPECT_TRUE (untouched());

    // The chip importer's folder reached through a link.
    VgmImporter::Scan scan;
    scan.ok = true;
    scan.name = "Song";
    scan.category = "VGM/Song";
    scan.instruments.resize (1);
    scan.instruments[0].name = "Lead";
    // One instrument is selected, yet nothing may be saved through the link.
    EXPECT_EQ (VgmImporter::saveSelected (scan, {true}, *manager), 0);
    EXPECT_TRUE (untouched());

    // A preset listed through the link is neither deleted, renamed nor moved.
    const int victim = manager->indexOfPresetFile (presetDir().getChildFile ("Linked/Victim.xml"));
    // The preset under the link is listed, so the refusals below are tested on a real index.
    ASSERT_GE (victim, 0);
    EXPECT_FALSE (manager->renameUserPreset (victim, "Renamed"));
    EXPECT_FALSE (manager->moveUserPreset (victim, "Elsewhere"));
    // deleteUserPreset returns no result, so only the untouched check shows that nothing went.
    manager->deleteUserPreset (victim);
    EXPECT_EQ (manager->deleteUserGroup ("Linked/Kept"), 0);
    EXPECT_TRUE (untouched());
}
} // namespace

namespace
{
// Two child processes, each with its own manager on one memory-backed library, mark indices 0 to
// 39 and 40 to 79 at once.
TEST_F (HostileFilesTest, TwoProcessesMarkingFavouritesAtOnceKeepEveryMark)
{
    const auto library = inMemoryAppData();
    const auto marks = [library] (int first)
    {
        return [library, first]
        {
            vesk::PresetManager manager (library);
            for (int i = first; i < first + 40; ++i)
                manager.setFavorite (i, true);
            return true;
        };
    };
    // Both children must finish within 300 seconds.
    ASSERT_TRUE (testsupport::finishInChildren ({marks (0), marks (40)}, std::chrono::seconds (300)));

    const vesk::PresetManager after (library);
    EXPECT_EQ (after.favorites.size(), 80);
    // All 80 keys must still resolve to presets, not just be present in the file.
    EXPECT_EQ (after.getFavoriteIndices().size(), 80u);
}
} // namespace

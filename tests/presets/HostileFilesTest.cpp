#include "PresetTestSupport.h"

#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"
#include "support/HostileInputs.h"

using namespace vesk;

namespace
{
class HostileFilesTest : public vesk::test::LibraryFixture
{
};

juce::String nestedAt (int depth)
{
    return testsupport::nestedXml ("BrennikPreset", depth - 1, " name=\"Deep\"");
}

TEST_F (HostileFilesTest, NestingIsMeasuredBeforeParsing)
{
    EXPECT_NE (xmlfile::parseText (nestedAt (xmlfile::maxNestingDepth)), nullptr);
    EXPECT_EQ (xmlfile::parseText (nestedAt (xmlfile::maxNestingDepth + 1)), nullptr);
    // About 190 KB: enough to overflow an 8 MiB stack in the parser.
    EXPECT_EQ (xmlfile::parseText (nestedAt (27000)), nullptr);
    EXPECT_EQ (xmlfile::parseBytes (nestedAt (27000).toRawUTF8(), nestedAt (27000).getNumBytesAsUTF8()), nullptr);

    // What the parser reads as content must count, whatever hides it from a simple scan.
    const juce::String deepTricks[] = {
        juce::String::repeatedString ("<a x=\"&\" ;>", 200) + "<b/>",         // a name reference runs to ';'
        juce::String::repeatedString ("<a x=\"&zz;\">", 200) + "<b/>",        // an unknown entity
        juce::String::repeatedString ("<a <!-- c --> >", 200) + "<b/>",       // a comment inside the tag
        juce::String::repeatedString ("< a>", 200) + "<b/>",                  // a gap after '<'
        juce::String::repeatedString ("<a x='<'>", 200) + "<b/>",             // '<' in a value
        juce::String::repeatedString ("<a>&#x;", 200) + "<b/>",               // an empty reference
        juce::String::repeatedString ("<a><!--", 200) + "<b/>",               // an open comment
    };
    for (const auto& text : deepTricks)
        EXPECT_EQ (xmlfile::parseText (text + juce::String::repeatedString ("</a>", 200)), nullptr) << text.substring (0, 20);

    // Ordinary features of real files still read, '>' in values and references included.
    const auto fine = xmlfile::parseText ("<?xml version=\"1.0\"?>\r\n<!-- saved <by> hand -->\r\n<R n=\"a>b &amp; &#60;&#x3E;\">"
                                          "<![CDATA[<x><y>]]><C v='1'/>t &lt;&gt; x<D >q</D ></R>\n");
    ASSERT_NE (fine, nullptr);
    EXPECT_EQ (fine->getStringAttribute ("n"), "a>b & <>");
    EXPECT_EQ (fine->getNumChildElements(), 4);
}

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

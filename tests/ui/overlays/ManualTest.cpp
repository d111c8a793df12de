// The manual: its panel, the search filter and highlight, the typesetting rules, and the facts
// its text states, compared with the system's own values.
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/overlays/ManualComponent.h"

#include <gtest/gtest.h>

using vesk::ManualComponent;

namespace
{
struct Manual : testing::Test
{
    int closes = 0;
    ManualComponent manual{[this] { ++closes; }};

    // Every layout expectation below assumes this 1280x980 size. The 860x620 panel sits centred in
    // it: (1280-860)/2 = 210 and (980-620)/2 = 180.
    Manual() { manual.setBounds (0, 0, 1280, 980); }

    void search (const juce::String& text)
    {
        // Passing true makes the editor send a change notification, and that notification is what
        // drives the filter. Without it the list would keep its old rows.
        manual.searchBox.setText (text, true);
        uitest::pumpMessages(); // the text editor reports changes asynchronously
    }

    juce::StringArray listedTitles()
    {
        juce::StringArray titles;
        // visibleSections holds indices into sections() for the rows that pass the filter, in list
        // order. Mapping them to titles lets the cases compare plain names.
        for (int index : manual.visibleSections)
            titles.add (ManualComponent::sections()[static_cast<size_t> (index)].title);
        return titles;
    }

    // The view's text is the selected section as typeset, so tests read the rendered form rather
    // than the stored body.
    juce::String shown() { return manual.contentView.getText(); }
};

juce::String body (int number)
{
    // The number is 1-based, as the manual prints it ("01", "13"), so body (10) reads index 9. The
    // stored body is UTF-8.
    return juce::CharPointer_UTF8 (ManualComponent::sections()[static_cast<size_t> (number - 1)].body);
}
} // namespace

TEST_F (Manual, PanelListAndViewAtTheDesignSize)
{
    // The search box and close button sit 20 px inside the panel and 44 px below its top. The list
    // and view end at 780, which is 20 px above the panel's bottom edge at 800. The close button's
    // right edge at 1050 is likewise 20 px inside 1070.
    EXPECT_EQ (manual.panelBounds(), juce::Rectangle<int> (210, 180, 860, 620));
    EXPECT_EQ (manual.sectionList.getBounds(), juce::Rectangle<int> (230, 288, 218, 492));
    EXPECT_EQ (manual.contentView.getBounds(), juce::Rectangle<int> (460, 288, 590, 492));
    EXPECT_EQ (manual.closeButton.getBounds(), juce::Rectangle<int> (960, 224, 90, 34));
    EXPECT_EQ (manual.searchBox.getBounds(), juce::Rectangle<int> (230, 224, 720, 34));
    EXPECT_EQ (manual.sectionList.getName(), "manual-sections");
}

TEST_F (Manual, EmptySearchListsAllSectionsAndShowsTheFirst)
{
    // With no query, every section is listed and row 0 is selected. Its text is shown with the
    // caret at the start.
    ASSERT_EQ (ManualComponent::sections().size(), 13u);
    EXPECT_EQ (manual.getNumRows(), 13);
    EXPECT_EQ (manual.sectionList.getSelectedRow(), 0);
    EXPECT_TRUE (shown().startsWith ("01\nGETTING STARTED\n")) << shown().substring (0, 40);
    EXPECT_EQ (manual.contentView.getCaretPosition(), 0);
    // Row 12 is the last section, shown under its number "13" with an uppercase title.
    manual.sectionList.selectRow (12);
    EXPECT_TRUE (shown().startsWith ("13\nABOUT\n"));
}

TEST_F (Manual, SearchFiltersIgnoringCaseAndHighlightsTheFirstMatch)
{
    struct Case
    {
        const char* query;
        std::vector<const char*> titles;
    };
    // Each query must list exactly these titles, in order, and an empty list means no match. The
    // search runs on the stored text, so a phrase that a stored line break splits is not found,
    // even though the display joins those lines.
    const Case cases[] = {
        {"midi modes", {"MIDI Modes"}}, // the title counts
        {"LAYER", {"MIDI Modes"}},      // case is ignored
        {"chip of the NES", {}},        // spans a stored line break
        {"vibrato", {"Wheels & MIDI Control"}},
        {"zzz", {}},
    };
    for (const auto& c : cases)
    {
        search (c.query);
        EXPECT_EQ (listedTitles(), juce::StringArray (c.titles.data(), static_cast<int> (c.titles.size()))) << c.query;
    }

    search ("midi modes");
    EXPECT_TRUE (shown().startsWith ("08\nMIDI MODES\n"));
    const auto highlight = manual.contentView.getHighlightedRegion();
    // The shown text begins "08\n", three characters, so "MIDI MODES" spans 3 to 13. The lowercase
    // query matches the uppercased title line because case is ignored.
    EXPECT_EQ (highlight, juce::Range<int> (3, 13)) << "in the capitalised title line";

    search ("chip of the NES");
    // When no section matches, the view is emptied rather than left on the previous section.
    EXPECT_EQ (manual.getNumRows(), 0);
    EXPECT_TRUE (shown().isEmpty());
    // An empty query restores all 13 rows.
    search ({});
    EXPECT_EQ (manual.getNumRows(), 13);
}

TEST_F (Manual, ParagraphsJoinTheirLines)
{
    // This phrase is split across stored lines, as the failing search above shows. Finding it here
    // on one line proves the typesetter joins a paragraph's lines with a space.
    EXPECT_TRUE (shown().contains ("sound chip of the NES, the 2A03")) << "lines of a paragraph run together";
}

TEST (ManualLines, SubheadingAndLabelRowRules)
{
    using K = ManualComponent::LineKind;
    struct Case
    {
        const char* line;
        K kind;
    };
    // Lines in capitals become subheadings unless they contain "/" or run too long.
    // Whitespace-only lines are blank. Leading spaces make a line indented. Two spaces after a
    // short label make a label row: an 18-character label still counts, a longer one falls back to
    // prose.
    const Case cases[] = {
        {"ENGINES", K::subheading},
        {"A-B COMPARE", K::subheading},
        {"OSC A / OSC B", K::prose},                              // "/" : no subheading
        {"THIS HEADING IS MUCH TOO LONG TO BE ONE OK", K::prose}, // 42 characters
        {"   ", K::blank},
        {"VOL  the level", K::labelRow},
        {"X  position one", K::labelRow},
        {"  two spaces at zero", K::indented},
        {"A label far too long to count  text", K::prose}, // two spaces after position 18
        {"ABCDEFGHIJKLMNOPQRs  x", K::prose},              // at position 20
        {"ABCDEFGHIJKLMNOPQr  x", K::labelRow},            // at position 18
        {"plain prose line", K::prose},
        {"         continued", K::indented},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ManualComponent::classify (c.line), c.kind) << c.line;
}

TEST_F (Manual, EscapeCloseAndClicksOutsideThePanelClose)
{
    // Escape is consumed (true) and fires the close callback. Any other key returns false so it
    // can reach other handlers.
    EXPECT_TRUE (manual.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (manual.keyPressed (juce::KeyPress ('a')));
    manual.closeButton.triggerClick();
    // The button click is delivered asynchronously, so the count only rises after pumping
    // messages.
    uitest::pumpMessages();
    EXPECT_EQ (closes, 2);

    // The lambda builds a synthetic left click at p in the manual's own coordinates. It calls
    // mouseDown directly, bypassing the peer.
    auto press = [this] (juce::Point<int> p)
    {
        const auto at = p.toFloat();
        manual.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, &manual, &manual, juce::Time::getCurrentTime(), at,
                                            juce::Time::getCurrentTime(), 1, false));
    };
    // (600, 500) lies inside the panel's 210..1070 x 180..800 area, so it is ignored. (100, 100)
    // lies outside it, so it closes.
    press ({600, 500});
    EXPECT_EQ (closes, 2) << "inside the panel";
    press ({100, 100});
    EXPECT_EQ (closes, 3);
}

// Escape typed into the search box reaches the manual.
TEST (ManualKeys, EscapeInTheSearchBoxCloses)
{
    int closes = 0;
    ManualComponent manual ([&closes] { ++closes; });
    manual.setBounds (0, 0, 1280, 980);
    // A real desktop peer is needed so the key press travels through the focus chain instead of
    // being handed to the manual directly.
    manual.addToDesktop (0);
    manual.setVisible (true);
    manual.searchBox.grabKeyboardFocus();
    // The search box does not consume Escape. The peer therefore passes the key up its parents to
    // the manual, which closes.
    EXPECT_FALSE (manual.searchBox.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "not consumed";
    manual.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 1);
    manual.removeFromDesktop();
}

// The facts the text states, from the values the system itself uses.
TEST (ManualFacts, TextAgreesWithTheSystem)
{
    FakePlatform desktop;
    uitest::EditorFixture f;
    auto& e = f.open();

    // Section 10 must quote the preset manager's actual factory count, so the two cannot drift
    // apart.
    const auto factory = juce::String (static_cast<int> (f.processor.presetManager.factoryCount));
    EXPECT_TRUE (body (10).contains ("the " + factory + " factory presets")) << factory;

    const auto shortcuts = body (12);
    // Each shortcut must appear in section 12 as keys and description separated by two spaces, the
    // label-row layout. Each entry's example key press must also map back to that entry's own
    // action.
    for (const auto& entry : vesk::ui::KeyShortcuts::table())
    {
        EXPECT_TRUE (shortcuts.contains (entry.keys + "  ")) << entry.keys;
        EXPECT_TRUE (shortcuts.contains ("  " + entry.description)) << entry.description;
        const auto command = vesk::ui::KeyShortcuts::match (entry.example);
        ASSERT_TRUE (command.has_value()) << entry.keys;
        EXPECT_EQ (command->action, entry.action) << entry.keys;
    }

    // The default controller map, line by line.
    juce::StringArray fixed;
    // The default map is the first block of ccMapText, up to the first blank line. Each of its
    // lines holds "number  name".
    fixed.addLines (vesk::TopBarComponent::ccMapText (f.processor.apvts).upToFirstOccurrenceOf ("\n\n", false, false));
    ASSERT_GE (fixed.size(), 7);
    for (const auto& line : fixed)
    {
        const auto number = line.upToFirstOccurrenceOf ("  ", false, false).trim();
        const auto name = line.fromFirstOccurrenceOf ("  ", false, false).trim().toLowerCase();
        // Section 5 needs a line that starts with the controller number and a space. That line
        // must contain the name in lowercase, because contains is case-sensitive.
        EXPECT_TRUE (body (5).contains ("\n" + number + " ")) << number;
        const auto manualLine = body (5)
                                    .fromFirstOccurrenceOf ("\n" + number + " ", false, false)
                                    .upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (manualLine.contains (name)) << number << ": " << manualLine;
    }

    // Every chip-music type the Import button takes.
    e.topBar.chooseImportFile();
    ASSERT_FALSE (desktop.chooserPatterns.isEmpty());
    for (const auto* type : {"vgm", "vgz", "nsf"})
    {
        EXPECT_TRUE (desktop.chooserPatterns.contains (juce::String ("*.") + type));
        EXPECT_TRUE (body (10).contains (juce::String (".") + type)) << type;
        EXPECT_TRUE (body (11).contains (juce::String (".") + type)) << type;
    }

    // Integer division turns the interval into whole hours. The text must state that same count.
    const auto hours = juce::String (BrennikEditor::updateIntervalSeconds / 3600);
    EXPECT_TRUE (body (13).contains ("once every " + hours + " hours"));
    for (const auto* phrase : {"Upgrade downloads the installer", "checksum", "quit the host when the"})
        EXPECT_TRUE (body (13).contains (phrase)) << phrase;
}

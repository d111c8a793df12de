// Texts read whole and right: wrapped or set smaller but never squeezed narrower, counts in the
// form that goes with them, and characters the font lacks shown as a stand-in instead of a box.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/TextInk.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/TelemetryConsentComponent.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
struct TourText : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
};

// A music note, which neither the brand font nor the platform's sans-serif face has.
const juce::String note = juce::String::charToString (0x1f3b5);
} // namespace

// Each step's text, at the card's width, wrapped onto as many lines as it needs (all of them fit).
TEST_F (TourText, EveryStepBodyIsWrappedWholeNotSqueezed)
{
    auto& e = f.open();
    e.startTour();
    ASSERT_NE (e.tourOverlay, nullptr);
    auto& tour = *e.tourOverlay;
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&tour, true);
    for (int i = 0; i < (int)tour.steps.size(); ++i)
    {
        tour.showStep (i, false);
        const auto image = snapshot::render (tour);
        if (i == 3)
        {
            EXPECT_TRUE (snapshot::write ("tour-step-4-text", image));
        }
        const auto card = tour.cardBounds;
        const juce::Rectangle<int> body (card.getX() + 18, card.getY() + 45, card.getWidth() - 36, 64);
        const auto wrapped =
            textink::wrappedLines (vesk::ui::labelFont (14.5f), tour.steps[(size_t)i].body, (float)body.getWidth());
        EXPECT_LE (wrapped, 4) << "step " << i + 1 << " fits the card";
        EXPECT_EQ ((int)textink::lines (image, body, Palette::surface).size(), wrapped)
            << "step " << i + 1 << ": " << tour.steps[(size_t)i].body;
    }
}

// The consent button's text keeps the shape of its letters: as wide for its height as the same
// text drawn freely.
TEST (ButtonText, ALongButtonTextIsSetSmallerNotSqueezed)
{
    vesk::ui::BrennikLookAndFeel look;
    vesk::TelemetryConsentComponent prompt ([] (const juce::String&) {}, [] {});
    prompt.setLookAndFeel (&look);
    prompt.setSize (1280, 980);
    const auto image = snapshot::render (prompt);
    EXPECT_TRUE (snapshot::write ("consent-prompt-button", image));

    auto& yes = prompt.yesButton;
    ASSERT_EQ (yes.getButtonText(), "Sure, send anonymous data");
    const auto face = yes.getBounds().reduced (4, 6);
    const auto ink = textink::bounds (image, face, Palette::primary, 60);
    ASSERT_FALSE (ink.isEmpty());
    const auto font = look.getTextButtonFont (yes, yes.getHeight());
    const auto drawn = (float)ink.getWidth() / (float)ink.getHeight();
    const auto natural = textink::naturalAspect (font, yes.getButtonText());
    EXPECT_NEAR (drawn / natural, 1.0f, 0.07f) << "ink " << ink.toString().toStdString();
    EXPECT_TRUE (yes.getBounds().contains (ink));
    prompt.setLookAndFeel (nullptr);
}

class ImportText : public librarytest::LibraryFixture
{
};

// One instrument reads in the singular; the subtitle is wrapped, not squeezed; the song's title
// shows a stand-in for the character the font lacks.
TEST_F (ImportText, SubtitleCountsWrapsAndTitleStandIn)
{
    vesk::ui::BrennikLookAndFeel look;
    auto scan = librarytest::fiveInstrumentScan();
    scan.instruments.resize (1);
    scan.count = 1;
    scan.name = "Moon " + note + " Theme";
    scan.sourceFile = "a-rather-long-file-name-from-a-collection-of-chip-tunes (Moon " + note + " Theme).vgz";
    vesk::VgmImportDialog dialog (
        std::move (scan), [] (const auto&, const auto&) {}, [] {});
    dialog.setLookAndFeel (&look);
    dialog.setBounds (0, 0, 1280, 980);

    EXPECT_EQ (dialog.titleLabel.getText(), "Import from Moon ? Theme");
    EXPECT_TRUE (dialog.subtitleLabel.getText().startsWith (
        "1 instrument found in a-rather-long-file-name-from-a-collection-of-chip-tunes (Moon ? Theme).vgz "
        "(1 near-duplicate note folded in)."))
        << dialog.subtitleLabel.getText();

    const auto image = snapshot::render (dialog);
    EXPECT_TRUE (snapshot::write ("import-subtitle-wrapped", image));
    const auto area = dialog.subtitleLabel.getBounds();
    const auto wrapped =
        textink::wrappedLines (vesk::ui::labelFont (13.0f), dialog.subtitleLabel.getText(), (float)area.getWidth());
    EXPECT_EQ (wrapped, 3);
    EXPECT_EQ ((int)textink::lines (image, area, Palette::surfaceElev).size(), wrapped);
    dialog.setLookAndFeel (nullptr);
}

// The sentence after the count agrees with it: one instrument is an "It", more are "They".
TEST_F (ImportText, TheSentenceAfterTheCountAgreesWithIt)
{
    const struct
    {
        size_t instruments;
        const char* ending;
    } cases[] = {
        {1, "1 instrument found in some-song.vgm. It will be added as its own section in the preset list."},
        {2, "2 instruments found in some-song.vgm. They will be added as their own section in the preset list."},
        {5, "5 instruments found in some-song.vgm. They will be added as their own section in the preset list."}};
    for (const auto& c : cases)
    {
        auto scan = librarytest::fiveInstrumentScan();
        scan.instruments.resize (c.instruments);
        vesk::VgmImportDialog dialog (
            std::move (scan), [] (const auto&, const auto&) {}, [] {});
        EXPECT_EQ (dialog.subtitleLabel.getText(), c.ending);
    }
}

TEST (StandIn, CharactersAFontLacksBecomeAQuestionMark)
{
    struct Case
    {
        juce::String text, shown;
    };
    const Case cases[] = {
        {"Plain title", "Plain title"},
        {juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x86\x92 Tour"),
         juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x86\x92 Tour")},
        {"Song " + note, "Song ?"},
        {"Heart " + juce::String::charToString (0x1f496) + juce::String::charToString (0xfe0f) + "!", "Heart ?!"},
    };
    for (const auto& font : {vesk::ui::displayFont (20.0f), vesk::ui::labelFont (13.0f)})
        for (const auto& c : cases)
            EXPECT_EQ (vesk::ui::drawableText (font, c.text), c.shown) << c.text << " in " << font.getTypefaceName();
}

// Labels, buttons and menu items drawn by the editor's look show the stand-in too: each draws
// exactly what it draws for the text with "?" in place of the note.
TEST (StandIn, FrameworkTextsDrawTheStandIn)
{
    vesk::ui::BrennikLookAndFeel look;
    auto picture = [&look] (const juce::String& text, int kind)
    {
        juce::Image image (juce::Image::RGB, 220, 30, true);
        juce::Graphics g (image);
        g.fillAll (Palette::surface);
        if (kind == 0)
        {
            juce::Label label ({}, text);
            label.setLookAndFeel (&look);
            label.setSize (220, 30);
            look.drawLabel (g, label);
            label.setLookAndFeel (nullptr);
        }
        else if (kind == 1)
        {
            juce::TextButton button (text);
            button.setLookAndFeel (&look);
            button.setSize (220, 30);
            look.drawButtonText (g, button, false, false);
            button.setLookAndFeel (nullptr);
        }
        else
        {
            look.drawPopupMenuItem (g, {0, 0, 220, 30}, false, true, false, false, false, text, {}, nullptr, nullptr);
        }
        return image;
    };
    const char* kinds[] = {"label", "button", "menu item"};
    for (int kind = 0; kind < 3; ++kind)
    {
        const auto withNote = picture ("Moon " + note + " Theme", kind);
        const auto withStandIn = picture ("Moon ? Theme", kind);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 220; ++x)
                differing += withNote.getPixelAt (x, y) != withStandIn.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << kinds[kind];
    }
}

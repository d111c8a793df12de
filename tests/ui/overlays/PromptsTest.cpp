// The crash-report offer and the consent prompt: their cards, buttons and choices.
#include "services/Telemetry.h"
#include "ui/FakePlatform.h"
#include "ui/RecordingServices.h"
#include "ui/UiTestSupport.h"
#include "ui/overlays/CrashPromptComponent.h"
#include "ui/overlays/TelemetryConsentComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using vesk::CrashPromptComponent;
using vesk::TelemetryConsentComponent;

namespace
{
// Recorder keeps every choice word and dismissal in arrival order, so one joined string shows the
// exact callback sequence.
struct Recorder
{
    juce::StringArray events;
    auto choice()
    {
        // The callbacks capture this, so a Recorder must outlive any prompt holding its lambdas.
        // Each test declares it first for that reason.
        return [this] (const juce::String& word) { events.add (word); };
    }
    auto dismiss()
    {
        return [this] { events.add ("dismiss"); };
    }
};

// Offsets of a button from the content column's left edge.
std::pair<int, int> span (const juce::Component& button, int columnX)
{
    // Offsets are taken from the column's left edge, so the same expected pairs hold wherever the
    // card lands.
    return {button.getX() - columnX, button.getRight() - columnX};
}
} // namespace

TEST (CrashPrompt, CardAndButtonsAtFullWidth)
{
    // The count decides the title wording, and null callbacks are allowed when only the layout is
    // under test.
    CrashPromptComponent prompt (1, nullptr, nullptr);
    prompt.setBounds (0, 0, 1280, 980);
    EXPECT_EQ (prompt.titleText, "Brennik crashed last time");
    // The 520x190 card is centred: (1280-520)/2 = 380 and (980-190)/2 = 395. The body is inset 20
    // px from the sides and starts 50 px below the top.
    EXPECT_EQ (prompt.cardBounds(), juce::Rectangle<int> (380, 395, 520, 190));
    EXPECT_EQ (prompt.bodyLabel.getBounds(), juce::Rectangle<int> (400, 445, 480, 76));
    const int ix = 400;
    // Buttons are 8 px apart except between View (ending at 228) and Not now (starting at 267).
    // That 39 px gap takes the spare width, so Never ends exactly at the 480 px column edge.
    EXPECT_EQ (span (prompt.sendButton, ix), std::make_pair (0, 130));
    EXPECT_EQ (span (prompt.viewButton, ix), std::make_pair (138, 228));
    EXPECT_EQ (span (prompt.laterButton, ix), std::make_pair (267, 362));
    EXPECT_EQ (span (prompt.neverButton, ix), std::make_pair (370, 480));
    for (auto* b : {&prompt.sendButton, &prompt.viewButton, &prompt.laterButton, &prompt.neverButton})
    {
        // The button row sits 136 px below the card's top, in the same row for all four.
        EXPECT_EQ (b->getY(), 395 + 136);
        EXPECT_EQ (b->getHeight(), 34);
    }
    // A count above one switches the title to a plural phrasing that includes the number.
    EXPECT_EQ (CrashPromptComponent (2, nullptr, nullptr).titleText, "2 crash reports are waiting");
}

TEST (CrashPrompt, NarrowCardShrinksButtonsInFillOrderWithoutOverlap)
{
    CrashPromptComponent prompt (3, nullptr, nullptr);
    prompt.setBounds (0, 0, 300, 400); // card 252 wide, column 212
    // 300 - 48 = 252 wide at x 24, and (400 - 190) / 2 = 105. The column is 252 - 40 = 212 wide,
    // starting at 44.
    EXPECT_EQ (prompt.cardBounds(), juce::Rectangle<int> (24, 105, 252, 190));
    const int ix = 44;
    EXPECT_EQ (span (prompt.sendButton, ix), std::make_pair (0, 130));
    // Send keeps its 130 px and View gets the remaining 74 px, up to 212. Not now and Never
    // collapse to zero width instead of overlapping.
    EXPECT_EQ (span (prompt.viewButton, ix), std::make_pair (138, 212)) << "View takes what is left";
    EXPECT_EQ (prompt.neverButton.getWidth(), 0);
    EXPECT_EQ (prompt.laterButton.getWidth(), 0);

    prompt.setBounds (0, 0, 560, 400); // column 472: only the gap between View and Not now shrinks
    // The column is 8 px narrower than 480, so Not now moves left by 8 (267 to 259) and the
    // flexible gap shrinks from 39 to 31.
    EXPECT_EQ (span (prompt.laterButton, 44), std::make_pair (259, 354));
    EXPECT_LE (prompt.viewButton.getRight(), prompt.laterButton.getX());
}

TEST (Prompts, ButtonsReportTheirWordThenAskForDismissal)
{
    Recorder r;
    CrashPromptComponent crash (2, r.choice(), r.dismiss());
    for (auto* b : {&crash.sendButton, &crash.viewButton, &crash.laterButton, &crash.neverButton})
        b->triggerClick();
    uitest::pumpMessages();
    // Every button reports its word, but View does not ask for dismissal, so the prompt stays open
    // after viewing. Send, Not now and Never each dismiss it.
    EXPECT_EQ (r.events.joinIntoString (","), "send,dismiss,view,later,dismiss,never,dismiss");

    Recorder c;
    TelemetryConsentComponent consent (c.choice(), c.dismiss());
    consent.yesButton.triggerClick();
    consent.noButton.triggerClick();
    uitest::pumpMessages();
    // Both consent answers report their word and then dismiss.
    EXPECT_EQ (c.events.joinIntoString (","), "yes,dismiss,no,dismiss");

    CrashPromptComponent silent (1, nullptr, nullptr);
    silent.sendButton.triggerClick();
    TelemetryConsentComponent quiet (nullptr, nullptr);
    quiet.yesButton.triggerClick();
    // The check is only that clicks on prompts with null callbacks complete without calling
    // anything.
    uitest::pumpMessages(); // a prompt without callbacks ignores clicks
}

TEST (ConsentPrompt, CardLayout)
{
    TelemetryConsentComponent prompt (nullptr, nullptr);
    prompt.setBounds (0, 0, 1280, 980);
    // The 520x200 card is centred at (380, 390). No sits 8 px to the right of Yes's right edge at
    // 570.
    EXPECT_EQ (prompt.cardBounds(), juce::Rectangle<int> (380, 390, 520, 200));
    EXPECT_EQ (prompt.bodyLabel.getBounds(), juce::Rectangle<int> (400, 440, 480, 88));
    EXPECT_EQ (prompt.yesButton.getBounds(), juce::Rectangle<int> (400, 536, 170, 34));
    EXPECT_EQ (prompt.noButton.getBounds(), juce::Rectangle<int> (578, 536, 120, 34));
    EXPECT_EQ (prompt.titleText, "Help improve Brennik?");
}

// The paragraph as the editor's labels draw it (the look-and-feel's label font, inside the label's
// border) needs no more lines than its 88 px hold, so nothing is cut or squeezed.
TEST (ConsentPrompt, ParagraphFitsItsBox)
{
    FakePlatform desktop;
    uitest::EditorFixture f;
    // A real editor supplies the look-and-feel whose label font is measured here.
    auto& editor = f.open();
    TelemetryConsentComponent prompt (nullptr, nullptr);
    editor.addAndMakeVisible (prompt);
    prompt.setBounds (editor.getLocalBounds());

    auto& label = prompt.bodyLabel;
    const auto font = label.getLookAndFeel().getLabelFont (label);
    // The text is drawn in the label's bounds minus its border, so the width and height used here
    // come from that reduced area.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, label.getText(), 0.0f, 0.0f, static_cast<float> (area.getWidth()),
                             juce::Justification::topLeft);
    std::set<int> lines;
    // Each distinct rounded baseline counts as one wrapped line.
    for (auto& glyph : glyphs)
        lines.insert (juce::roundToInt (glyph.getBaselineY()));
    // The line capacity is the box height divided by the font height, truncated and never below 1.
    // For example, 88 px with a 16 px font holds 5 lines.
    const int maxLines = juce::jmax (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight()));
    EXPECT_LE (static_cast<int> (lines.size()), maxLines) << lines.size() << " lines of " << font.getHeight() << " px";
    editor.removeChildComponent (&prompt);
}

// The consent text names exactly what a usage ping carries.
TEST (ConsentPrompt, NamesEveryFieldOfAPing)
{
    const auto body = juce::JSON::parse (vesk::telemetry::pingBody ("id", "1.21.0", "Host", "VST3"));
    auto* object = body.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // Each ping field maps to the phrase the paragraph must use. A field added to the ping without
    // a phrase stops the test at the assertion below.
    const std::map<juce::String, juce::String> named{{"version", "the app version"},
                                                     {"platform", "your operating system"},
                                                     {"id", "a random install id"},
                                                     {"host", "your host's name"},
                                                     {"format", "the plug-in format"}};
    const juce::String paragraph (TelemetryConsentComponent::paragraph);
    // Equal counts mean no field is left out of the paragraph.
    EXPECT_EQ (object->getProperties().size(), static_cast<int> (named.size()));
    for (const auto& property : object->getProperties())
    {
        const auto it = named.find (property.name.toString());
        ASSERT_NE (it, named.end()) << "the ping sends " << property.name.toString();
        EXPECT_TRUE (paragraph.contains (it->second)) << it->second;
    }
}

// Neither prompt takes the keyboard focus, so a Return or Space meant for the editor answers nothing.
TEST (Prompts, ReturnAndSpaceChangeNothing)
{
    FakePlatform desktop;
    RecordingServices services;
    // One stored report gives the editor something to offer, so a crash prompt appears.
    services.reports.add (juce::File ("/tmp/crash-20260101-000000.txt"));
    uitest::EditorFixture f;
    // Settings are cleared so the consent flag starts empty, which the final check depends on.
    uitest::clearSettings();
    auto& editor = f.open();
    editor.addToDesktop (0);
    editor.setVisible (true);
    // The editor holds focus before the prompts appear, and the prompts must not take it.
    editor.grabKeyboardFocus();

    editor.maybeOfferCrashReports();
    ASSERT_NE (editor.crashPrompt, nullptr);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus may be nowhere or outside the prompt, but never on the prompt or its children.
    EXPECT_TRUE (focused == nullptr || !editor.crashPrompt->isParentOf (focused));
    for (auto* b : {&editor.crashPrompt->sendButton, &editor.crashPrompt->viewButton, &editor.crashPrompt->laterButton,
                    &editor.crashPrompt->neverButton})
        EXPECT_FALSE (b->getWantsKeyboardFocus());

    // Return and Space are sent both to whatever holds focus and through the peer, covering both
    // routes a key can take.
    auto typeKeys = [&]
    {
        for (auto code : {juce::KeyPress::returnKey, juce::KeyPress::spaceKey})
        {
            const juce::KeyPress key (code);
            if (auto* target = juce::Component::getCurrentlyFocusedComponent())
                target->keyPressed (key);
            if (auto* peer = editor.getPeer())
                peer->handleKeyPress (key);
        }
        uitest::pumpMessages();
    };
    typeKeys();
    // After the keys, no report has been sent, nothing has been declined, and the prompt remains.
    EXPECT_TRUE (services.sentReports.empty());
    EXPECT_FALSE (services.declined);
    EXPECT_NE (editor.crashPrompt, nullptr) << "still waiting for an answer";

    // Dropping the crash prompt leaves the consent prompt as the only overlay under test.
    editor.crashPrompt.reset();
    editor.maybeAskTelemetryConsent();
    ASSERT_NE (editor.consentPrompt, nullptr);
    typeKeys();
    // An empty setting means no consent answer was recorded.
    EXPECT_EQ (BrennikEditor::readSetting ("telemetryConsentSeen", {}), "");
    EXPECT_NE (editor.consentPrompt, nullptr);
    editor.removeFromDesktop();
}

// Every control of the editor is whole at every size the window can take: at least its smallest
// useful size, inside its panel, overlapping no other control; and names are shown in full.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
struct Fit : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
};

// The text a framework-drawn text button has room for: its width less the indents that the
// button drawing keeps on both sides.
int textRoom (juce::TextButton& button)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    return button.getWidth() - 2 * juce::roundToInt (font.getHeight() * 0.6f);
}
} // namespace

TEST_F (Fit, SequencerRowShowsWholeNamesAtTheDefaultWidth)
{
    auto& e = f.open();
    e.setSize (1280, 980);
    e.setBottomTab (2);
    auto& grid = e.seqPanel.stepGrid;

    std::vector<juce::TextButton*> buttons;
    for (auto& b : grid.channelButtons)
        buttons.push_back (&b);
    for (auto& b : grid.laneButtons)
        buttons.push_back (&b);
    buttons.push_back (&grid.clearButton);
    for (auto* b : buttons)
    {
        const auto font = b->getLookAndFeel().getTextButtonFont (*b, b->getHeight());
        EXPECT_LE (font.getStringWidthFloat (b->getButtonText()), (float)textRoom (*b)) << b->getButtonText();
    }

    // The Loop switch: a track of up to 34 px, 8 px of space, then the 13-px label text, 2 px in.
    const auto& loop = grid.loopToggle;
    const auto inner = loop.getWidth() - 4;
    const auto textWidth = inner - juce::jmin (34, inner / 2) - 8;
    EXPECT_LE (vesk::ui::labelFont (13.0f).getStringWidthFloat ("Loop"), (float)textWidth);

    // The row's controls stay in order, clear of each other and inside the grid.
    juce::Component* row[] = {&grid.laneButtons[2], &grid.loopToggle,     &grid.clearButton,
                              &grid.minusButton,    &grid.stepCountLabel, &grid.plusButton};
    for (size_t i = 1; i < std::size (row); ++i)
        EXPECT_LE (row[i - 1]->getRight(), row[i]->getX()) << i;
    EXPECT_LE (grid.plusButton.getRight(), grid.getWidth());
}

namespace
{
// The smallest size at which a control of its kind is whole: a knob needs its dial (radius 6 at
// least, 4 px inside its bounds) over its value box; a bar, box or line slider its text height.
// A button with a look-and-feel of its own draws nothing: its owner paints under it, and it is
// only the place that takes the press.
juce::Point<int> minimumSize (juce::Component& c, juce::LookAndFeel& editorLook)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        if (slider->isRotary())
            return {20, 20 + slider->getTextBoxHeight()};
        return {24, 14};
    }
    if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)
        return {40, 18};
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return dynamic_cast<juce::ToggleButton*> (button) != nullptr && button->getButtonText().isNotEmpty() &&
                       &button->getLookAndFeel() == &editorLook
                   ? juce::Point<int> (48, 14)
                   : juce::Point<int> (16, 14);
    if (dynamic_cast<juce::Label*> (&c) != nullptr)
        return {8, 10};
    return {1, 1};
}

// Controls are leaves that the user reads or operates: sliders, boxes, buttons and labels,
// without the parts inside them (a slider's value box, a combo box's label).
void collectControls (juce::Component& parent, std::vector<juce::Component*>& out)
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible())
            continue;
        const bool control =
            dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr ||
            dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Label*> (child) != nullptr;
        if (control)
            out.push_back (child);
        else
            collectControls (*child, out);
    }
}

// A text toggle drawn by the editor's look: a track of up to 34 px, 8 px of space, then the text
// in the 13-px label font, 2 px in from both sides.
bool toggleTextFits (juce::ToggleButton& button)
{
    const auto inner = button.getWidth() - 4;
    const auto room = inner - juce::jmin (34, inner / 2) - 8;
    return vesk::ui::labelFont (13.0f).getStringWidthFloat (button.getButtonText()) <= (float)room + 0.5f;
}

// A voice strip paints a caption for each of its sliders and boxes, in the 13 px above it or, for
// the sweep sliders beside the knobs, at its left.
juce::Rectangle<int> captionArea (juce::Component& c, juce::Component& root)
{
    auto* strip = dynamic_cast<vesk::ChannelStripComponent*> (c.getParentComponent());
    if (strip == nullptr ||
        (dynamic_cast<juce::Slider*> (&c) == nullptr && dynamic_cast<juce::ComboBox*> (&c) == nullptr))
        return {};
    const auto caption = strip->captionArea (c);
    const auto bounds = c.getBounds();
    const auto area = caption.getY() < bounds.getY() ? bounds.withY (bounds.getY() - 13).withHeight (13) : caption;
    return root.getLocalArea (strip, area);
}

// Opens the details block of every strip that has one.
void openDetails (juce::Component& strips)
{
    for (auto* strip : strips.getChildren())
        for (auto* child : strip->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr &&
                                                                        button->getTitle() == "Show channel details" &&
                                                                        child->isVisible() && !button->getToggleState())
                button->triggerClick();
    uitest::pumpMessages();
}

// The label's text in the look-and-feel's label font fits its text area.
bool textFits (juce::Label& label)
{
    if (label.getText().isEmpty())
        return true;
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    return font.getStringWidthFloat (label.getText()) <= (float)area.getWidth() + 0.5f &&
           font.getHeight() <= (float)label.getHeight() + 0.5f;
}

juce::String describe (juce::Component& c, juce::Component& root)
{
    juce::String name = c.getTitle().isNotEmpty() ? c.getTitle() : c.getName();
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        name = "label \"" + label->getText() + "\"";
    else if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr)
    {
        name = "button \"" + button->getButtonText() + "\"";
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && name.isEmpty())
        name = "slider " + slider->getTooltip().substring (0, 30);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && name.isEmpty())
        name = "box " + box->getTooltip().substring (0, 30);
    return name + " at " + root.getLocalArea (c.getParentComponent(), c.getBounds()).toString();
}
} // namespace

TEST_F (Fit, EveryControlIsWholeAtTheSmallestAndDefaultSizes)
{
    struct Engine
    {
        const char* name;
        bool modern, vrc6, details;
    };
    const Engine engines[] = {{"Classic", false, false, false},
                              {"Classic with VRC6", false, true, false},
                              {"Modern", true, false, false},
                              {"Classic with details open", false, false, true},
                              {"Classic with VRC6 and details open", false, true, true}};
    const juce::Point<int> sizes[] = {{1280, 756}, {1280, 860}, {1280, 980}, {1600, 756}, {2560, 1960}};
    const float scales[] = {1.0f, 1.5f};

    for (const auto& engine : engines)
    {
        uitest::setParameter (f.processor, "engineMode", engine.modern ? 1.0f : 0.0f);
        uitest::setParameter (f.processor, "vrc6Enabled", engine.vrc6 ? 1.0f : 0.0f);
        for (const float scale : scales)
        {
            BrennikEditor::writeSetting ("uiScale", juce::String (scale));
            auto& e = f.open();
            if (engine.details)
                openDetails (e.channelStrips);
            for (const auto size : sizes)
            {
                e.setSize (size.x, size.y);
                uitest::pumpMessages();
                const auto where = juce::String (engine.name) + " at " + juce::String (size.x) + " x " +
                                   juce::String (size.y) + ", scale " + juce::String (scale);
                ASSERT_EQ (e.getWidth(), size.x) << where;
                ASSERT_EQ (e.getHeight(), size.y) << where;

                auto& panel = engine.modern ? static_cast<juce::Component&> (e.modernPanel)
                                            : static_cast<juce::Component&> (e.channelStrips);
                ASSERT_TRUE (panel.isVisible()) << where;
                std::vector<juce::Component*> controls;
                collectControls (panel, controls);
                ASSERT_GT (controls.size(), 20u) << where;

                std::vector<juce::Rectangle<int>> areas;
                for (auto* c : controls)
                {
                    const auto area = e.getLocalArea (c->getParentComponent(), c->getBounds());
                    areas.push_back (area);
                    const auto min = minimumSize (*c, e.getLookAndFeel());
                    EXPECT_GE (c->getWidth(), min.x) << describe (*c, e) << ", " << where;
                    EXPECT_GE (c->getHeight(), min.y) << describe (*c, e) << ", " << where;
                    EXPECT_TRUE (panel.getBounds().contains (area)) << describe (*c, e) << ", " << where;
                    if (auto* label = dynamic_cast<juce::Label*> (c))
                    {
                        EXPECT_TRUE (textFits (*label)) << describe (*c, e) << " cut, " << where;
                    }
                    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (c);
                        toggle != nullptr && toggle->getButtonText().isNotEmpty() &&
                        &toggle->getLookAndFeel() == &e.getLookAndFeel())
                    {
                        EXPECT_TRUE (toggleTextFits (*toggle)) << describe (*c, e) << " cut, " << where;
                    }
                    const auto caption = captionArea (*c, e);
                    if (!caption.isEmpty())
                    {
                        auto& strip = *c->getParentComponent();
                        EXPECT_TRUE (e.getLocalArea (strip.getParentComponent(), strip.getBounds()).contains (caption))
                            << "the caption of " << describe (*c, e) << ", " << where;
                    }
                }
                for (size_t i = 0; i < controls.size(); ++i)
                    for (size_t j = 0; j < controls.size(); ++j)
                    {
                        if (j > i)
                        {
                            EXPECT_FALSE (areas[i].intersects (areas[j]))
                                << describe (*controls[i], e) << " and " << describe (*controls[j], e) << ", " << where;
                        }
                        const auto caption = captionArea (*controls[i], e);
                        if (j != i && !caption.isEmpty())
                        {
                            EXPECT_FALSE (caption.intersects (areas[j]))
                                << "the caption of " << describe (*controls[i], e) << " and "
                                << describe (*controls[j], e) << ", " << where;
                        }
                    }
            }
            f.close();
        }
    }
}

namespace
{
// Pictures of the smallest window in each engine.
struct SmallestSnapshot : Fit
{
    juce::Image shoot (const char* name, bool modern, bool vrc6, bool details = false, int height = 756)
    {
        uitest::setParameter (f.processor, "engineMode", modern ? 1.0f : 0.0f);
        uitest::setParameter (f.processor, "vrc6Enabled", vrc6 ? 1.0f : 0.0f);
        auto& e = f.open();
        e.setSize (1280, height);
        uitest::pumpMessages();
        if (details)
            openDetails (e.channelStrips);
        const auto image = snapshot::render (e, e.currentScale);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }
};
} // namespace

TEST_F (SmallestSnapshot, Classic)
{
    const auto image = shoot ("smallest-classic", false, false);
    auto& e = *f.editor;
    EXPECT_EQ (e.channelStrips.getHeight(), 300);
    // A white key (D, without a label) over the keyboard's full 88 px.
    const auto key = e.keyboard.getRectangleForKey (38).toNearestInt() + e.keyboard.getPosition();
    EXPECT_EQ (e.keyboard.getHeight(), 88);
    EXPECT_PIXEL (image, key.getCentreX(), key.getBottom() - 6, vesk::ui::Palette::keyWhite);
}

TEST_F (SmallestSnapshot, ClassicWithVrc6)
{
    shoot ("smallest-classic-vrc6", false, true);
    EXPECT_TRUE (f.editor->channelStrips.vrc6Visible);
    EXPECT_EQ (f.editor->channelStrips.getHeight(), 300);
}

TEST_F (SmallestSnapshot, Modern)
{
    const auto image = shoot ("smallest-modern", true, false);
    auto& e = *f.editor;
    EXPECT_EQ (e.modernPanel.getHeight(), 300);
    // The panel's third row: ENVELOPE on the left, GLOBAL on the right, with a 4-px gap of the
    // window's background between their frames.
    const auto y = e.modernPanel.getY() + 300 - 40;
    const auto gapX = e.modernPanel.getX() + 8 + (1264 - 4) / 2 + 2;
    EXPECT_FALSE (snapshot::near (image.getPixelAt (gapX, y), image.getPixelAt (gapX - 20, y), 6))
        << "the gap differs from the section fill beside it";
}

namespace
{
// The strip's controls whose tooltip starts with the given text.
std::vector<juce::Component*> controlsWithTooltip (juce::Component& strip, const juce::String& start)
{
    std::vector<juce::Component*> found;
    for (auto* child : strip.getChildren())
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child);
            tip != nullptr && tip->getTooltip().startsWith (start))
            found.push_back (child);
    return found;
}
} // namespace

TEST_F (SmallestSnapshot, ClassicWithDetailsOpen)
{
    shoot ("smallest-classic-details", false, false, true);
    // The sweep period, negate and shift controls of a pulse strip are shown at their full height.
    const auto sweep = controlsWithTooltip (f.editor->channelStrips.getStrip (vesk::ChannelType::pulse1), "Sweep");
    ASSERT_EQ (sweep.size(), 3u);
    for (auto* c : sweep)
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_GE (c->getHeight(), 20);
    }
}

TEST_F (SmallestSnapshot, ClassicWithVrc6AndDetailsOpen)
{
    shoot ("smallest-classic-vrc6-details", false, true, true);
    const auto sweep = controlsWithTooltip (f.editor->channelStrips.getStrip (vesk::ChannelType::pulse2), "Sweep");
    ASSERT_EQ (sweep.size(), 3u);
    for (auto* c : sweep)
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_GE (c->getHeight(), 20);
    }
}

TEST_F (SmallestSnapshot, ClassicWithVrc6AndDetailsOpenAtTheDefaultSize)
{
    shoot ("default-classic-vrc6-details", false, true, true, 980);
    // The pulse strips keep their volume and pan knobs beside the open details.
    auto& strip = f.editor->channelStrips.getStrip (vesk::ChannelType::pulse1);
    const auto pan = controlsWithTooltip (strip, "Stereo pan");
    ASSERT_EQ (pan.size(), 1u);
    EXPECT_TRUE (pan[0]->isVisible());
    EXPECT_GE (pan[0]->getHeight(), 56);
}

namespace
{
void setDetailsOpen (vesk::ChannelStripArea& strips, bool open)
{
    for (auto* strip : strips.getChildren())
        for (auto* child : strip->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && button->getTitle() == "Show channel details" && child->isVisible() &&
                button->getToggleState() != open)
                button->triggerClick();
    uitest::pumpMessages();
}

// The length of a slider's track between its lowest and its highest value.
float trackLength (const juce::Slider& slider)
{
    return std::abs (slider.getPositionOfValue (slider.getMaximum()) - slider.getPositionOfValue (slider.getMinimum()));
}

// The dial the look draws for a knob: 4 px inside what its 12-px value box leaves.
int knobDial (const juce::Slider& knob)
{
    return juce::jmin (knob.getWidth() - 8, knob.getHeight() - knob.getTextBoxHeight() - 8);
}

// The visible controls of a strip with the caption each carries.
std::vector<juce::Component*> stripControls (juce::Component& strip)
{
    std::vector<juce::Component*> controls;
    collectControls (strip, controls);
    return controls;
}
} // namespace

// At the smallest, the default and the largest window, at 100, 150 and 200 %, with and without the
// VRC6 strips: every slider of every strip keeps a track of 40 px or more and every knob a dial of
// 20 px or more, with the details closed and open; and opening the details hides no control that
// the strip showed closed, nor lays one over another or over a caption.
TEST_F (Fit, StripsKeepEveryControlUsableWithTheDetailsOpen)
{
    const juce::Point<int> sizes[] = {{1280, 756}, {1280, 980}, {2560, 1960}};
    for (const float scale : {1.0f, 1.5f, 2.0f})
        for (const bool vrc6 : {false, true})
        {
            uitest::setParameter (f.processor, "engineMode", 0.0f);
            uitest::setParameter (f.processor, "vrc6Enabled", vrc6 ? 1.0f : 0.0f);
            BrennikEditor::writeSetting ("uiScale", juce::String (scale));
            auto& e = f.open();
            ASSERT_FLOAT_EQ (e.currentScale, scale);
            for (const auto size : sizes)
            {
                setDetailsOpen (e.channelStrips, false);
                e.setSize (size.x, size.y);
                uitest::pumpMessages();
                ASSERT_EQ (e.getWidth(), size.x);
                ASSERT_EQ (e.getHeight(), size.y);

                std::vector<std::vector<juce::Component*>> closed;
                for (auto* strip : e.channelStrips.getChildren())
                    closed.push_back (strip->isVisible() ? stripControls (*strip) : std::vector<juce::Component*>{});
                setDetailsOpen (e.channelStrips, true);

                for (const bool open : {true, false})
                {
                    if (!open)
                        setDetailsOpen (e.channelStrips, false);
                    size_t index = 0;
                    for (auto* stripComponent : e.channelStrips.getChildren())
                    {
                        auto& strip = *stripComponent;
                        const auto& before = closed[index++];
                        if (!strip.isVisible())
                            continue;
                        const auto where = "strip " + juce::String ((int)index - 1) + (open ? " open" : " closed") +
                                           " at " + juce::String (size.x) + " x " + juce::String (size.y) + ", " +
                                           juce::String (scale * 100.0f) + " %" + (vrc6 ? ", VRC6" : "");
                        const auto controls = stripControls (strip);
                        for (auto* c : before)
                            EXPECT_TRUE (c->isVisible()) << describe (*c, e) << " hidden, " << where;

                        std::vector<juce::Rectangle<int>> areas;
                        for (auto* c : controls)
                        {
                            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                            {
                                if (slider->isRotary())
                                    EXPECT_GE (knobDial (*slider), 20) << describe (*c, e) << ", " << where;
                                else
                                    EXPECT_GE (trackLength (*slider), 40.0f) << describe (*c, e) << ", " << where;
                            }
                            areas.push_back (e.getLocalArea (&strip, c->getBounds()));
                            if (const auto caption = captionArea (*c, e); !caption.isEmpty())
                                areas.push_back (caption);
                        }
                        for (size_t i = 0; i < areas.size(); ++i)
                            for (size_t j = i + 1; j < areas.size(); ++j)
                                EXPECT_FALSE (areas[i].intersects (areas[j]))
                                    << areas[i].toString() << " and " << areas[j].toString() << ", " << where;
                    }
                }
            }
            f.close();
        }
}

TEST_F (SmallestSnapshot, ClassicWithDetailsOpenAtTheDefaultSize)
{
    shoot ("default-classic-details", false, false, true, 980);
    // The noise's open details take the 40 px of their two toggles; the knobs keep their full size.
    auto& noise = f.editor->channelStrips.getStrip (vesk::ChannelType::noise);
    const auto pan = controlsWithTooltip (noise, "Stereo pan");
    ASSERT_EQ (pan.size(), 1u);
    EXPECT_EQ (pan[0]->getHeight(), 120);
}

// The edges of the window: the first lamp of the effects bar keeps clear of the window's left edge,
// the resize grip lies beside the keyboard, not over its last key and that key's note name, and
// the step grid's columns reach its right edge, leaving no darker sliver.
TEST_F (SmallestSnapshot, EdgesKeepClearOfTheWindowAndTheGrip)
{
    uitest::setParameter (f.processor, "engineMode", 0.0f);
    auto& e = f.open();
    e.setSize (1280, 980);
    uitest::pumpMessages();
    const auto fx = snapshot::render (e, e.currentScale);
    EXPECT_TRUE (snapshot::write ("edges-fx", fx));

    // The CRUSH header: the band's colour at the window's edge, as far right of the title as it is.
    const auto headerY = e.effectsBar.getY() + 20;
    const auto band = fx.getPixelAt (200, headerY);
    for (int x = 0; x < 5; ++x)
        EXPECT_TRUE (snapshot::near (fx.getPixelAt (x, headerY), band, 6))
            << x << ": " << snapshot::describe (fx.getPixelAt (x, headerY));
    EXPECT_FALSE (snapshot::near (fx.getPixelAt (12, headerY), band, 6)) << "the lamp";

    // The grip and the last key.
    juce::Component* grip = nullptr;
    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            grip = child;
    ASSERT_NE (grip, nullptr);
    ASSERT_TRUE (grip->isVisible());
    const auto lastKey = (e.keyboard.getRectangleForKey (96) + e.keyboard.getPosition().toFloat()).toNearestInt();
    EXPECT_EQ (e.keyboard.getWhiteNoteText (96), "C7");
    EXPECT_LE (lastKey.getRight(), grip->getX());
    EXPECT_FALSE (snapshot::near (fx.getPixelAt (grip->getX() + 1, grip->getY() + 1), vesk::ui::Palette::keyWhite, 6))
        << "the grip lies on the window's background";
    EXPECT_PIXEL (fx, lastKey.getX() + 3, grip->getY() + 1, vesk::ui::Palette::keyWhite);

    // The step grid with an empty lane: every column past the length is dimmed, up to the grid's
    // right edge.
    e.setBottomTab (2);
    uitest::pumpMessages();
    const auto seq = snapshot::render (e, e.currentScale);
    EXPECT_TRUE (snapshot::write ("edges-seq", seq));
    auto& grid = e.seqPanel.stepGrid;
    const auto origin = grid.getPosition() + e.seqPanel.getPosition();
    const auto area = grid.getGridArea() + origin;
    const auto y = area.getCentreY() + 10;
    const auto dimmed = seq.getPixelAt (origin.x + grid.getCellRect (14).getCentreX(), y);
    EXPECT_TRUE (snapshot::near (
        dimmed, vesk::ui::Palette::background.overlaidWith (vesk::ui::Palette::surface.withAlpha (0.6f)), 6))
        << snapshot::describe (dimmed);
    for (const int x : {area.getRight() - 2, area.getRight() - 5, area.getRight() - 9})
        EXPECT_TRUE (snapshot::near (seq.getPixelAt (x, y), dimmed, 4))
            << x << ": " << snapshot::describe (seq.getPixelAt (x, y));
}

TEST_F (SmallestSnapshot, ClassicWithVrc6AndDetailsOpenAt150Percent)
{
    BrennikEditor::writeSetting ("uiScale", "1.5");
    const auto image = shoot ("smallest-classic-vrc6-details-150", false, true, true);
    ASSERT_EQ (image.getWidth(), 1920);
    // The pulse strip's pan knob stays in view beside the open details: its pointer's dot, lit in
    // the look's knob colours, sits at the dial's centre.
    auto& strip = f.editor->channelStrips.getStrip (vesk::ChannelType::pulse1);
    const auto pan = controlsWithTooltip (strip, "Stereo pan");
    ASSERT_EQ (pan.size(), 1u);
    EXPECT_TRUE (pan[0]->isVisible());
    const auto area = f.editor->getLocalArea (&strip, pan[0]->getBounds());
    const auto centre = (area.withTrimmedBottom (12).getCentre().toFloat() * 1.5f).toInt();
    EXPECT_FALSE (snapshot::near (image.getPixelAt (centre.x, centre.y),
                                  image.getPixelAt (centre.x, (int)((float)area.getBottom() * 1.5f) + 20), 10))
        << "a knob, not the strip's fill, at its place";
}

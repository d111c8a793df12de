#include "ui/panels/StripTestSupport.h"

using namespace striptest;
using vesk::ChannelStripComponent;
using vesk::ChannelType;
using R = juce::Rectangle<int>;

namespace
{
struct StripFixture
{
    explicit StripFixture (ChannelType type, int w = 155, int h = 374)
        : strip (window.hold (new ChannelStripComponent (type, processor.apvts), w, h))
    {
    }

    void setParam (const juce::String& id, float normalised)
    {
        processor.apvts.getParameter (id)->setValueNotifyingHost (normalised);
    }
    float param (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    BrennikProcessor processor;
    PanelWindow window;
    ChannelStripComponent& strip;
};

void openDetails (ChannelStripComponent& strip)
{
    Access::detailsButton (strip).setToggleState (true, juce::sendNotification);
}
} // namespace

TEST (ChannelStrip, PulseStripAtTheDefaultEightStripSize)
{
    StripFixture f (ChannelType::pulse1);
    auto& s = f.strip;
    EXPECT_EQ (Access::nameLabel (s).getBounds(), R (35, 3, 69, 38));
    EXPECT_EQ (Access::enableButton (s).getBounds(), R (0, 0, 32, 38));
    EXPECT_EQ (Access::detailsButton (s).getBounds(), R (133, 0, 22, 38));
    EXPECT_EQ (Access::mixSlider (s).getBounds(), R (5, 349, 145, 22));
    EXPECT_EQ (Access::choiceBox (s).getBounds(), R (5, 60, 145, 24));
    EXPECT_EQ (Access::transposeSlider (s).getBounds(), R (5, 100, 145, 22));
    EXPECT_EQ (Access::volumeKnob (s).getBounds(), R (5, 138, 70, 120));
    EXPECT_EQ (Access::panKnob (s).getBounds(), R (81, 138, 69, 120));
    for (auto* c : Access::pulseDetails (s))
        EXPECT_FALSE (c->isVisible());

    openDetails (s);
    EXPECT_TRUE (Access::expanded (s));
    // Stacked under the column the block would leave the knobs small, and the sweep sliders side by
    // side would keep no whole track, so the four toggles stand in a column under the duty box,
    // beside the volume knob over the pan knob, and the sweep sliders run across the strip under
    // the transpose slider, their captions at their left.
    EXPECT_EQ (Access::choiceBox (s).getBounds(), R (66, 60, 84, 24));
    EXPECT_EQ (Access::volumeKnob (s).getBounds(), R (5, 60, 53, 87));
    EXPECT_EQ (Access::panKnob (s).getBounds(), R (5, 163, 53, 87));
    EXPECT_EQ (Access::transposeSlider (s).getBounds(), R (5, 263, 145, 22));
    const R bounds[] = {R (64, 87, 88, 20),   R (64, 107, 88, 20), R (64, 127, 88, 20),
                        R (45, 288, 105, 22), R (64, 147, 88, 20), R (45, 311, 105, 22)};
    const auto details = Access::pulseDetails (s);
    for (size_t i = 0; i < details.size(); ++i)
    {
        EXPECT_TRUE (details[i]->isVisible());
        EXPECT_EQ (details[i]->getBounds(), bounds[i]) << i;
    }
    EXPECT_EQ (s.captionArea (*details[3]), R (5, 288, 40, 22)) << "SW.PRD at the left of its slider";
    EXPECT_EQ (s.captionArea (Access::panKnob (s)), R (7, 150, 53, 12));

    openDetails (s); // already open: nothing moves
    Access::detailsButton (s).setToggleState (false, juce::sendNotification);
    EXPECT_EQ (Access::volumeKnob (s).getHeight(), 120);
    for (auto* c : details)
        EXPECT_FALSE (c->isVisible());
}

// In the shortest strips of the smallest window, an open details block shows every control at
// its full height, and the volume and pan knobs stay in view beside it with a dial of 20 px or
// more; closing it puts the knobs back in their row.
TEST (ChannelStrip, OpenDetailsStayWholeInShortStrips)
{
    for (const int width : {250, 155})
    {
        StripFixture f (ChannelType::pulse1, width, 292);
        auto& s = f.strip;
        openDetails (s);
        const auto details = Access::pulseDetails (s);
        const int heights[] = {20, 20, 20, 22, 20, 22};
        for (size_t i = 0; i < details.size(); ++i)
        {
            EXPECT_TRUE (details[i]->isVisible()) << width << ", " << i;
            EXPECT_EQ (details[i]->getHeight(), heights[i]) << width << ", " << i;
            EXPECT_LE (details[i]->getBottom(), Access::mixSlider (s).getY() - 13) << width << ", " << i;
        }
        for (auto* knob : {&Access::volumeKnob (s), &Access::panKnob (s)})
        {
            EXPECT_TRUE (knob->isVisible()) << width;
            EXPECT_GE (std::min (knob->getWidth() - 8, knob->getHeight() - 12 - 8), 20) << width;
            for (auto* d : details)
                EXPECT_FALSE (knob->getBounds().intersects (d->getBounds())) << width;
        }

        Access::detailsButton (s).setToggleState (false, juce::sendNotification);
        EXPECT_TRUE (Access::volumeKnob (s).isVisible()) << width;
        EXPECT_TRUE (Access::panKnob (s).isVisible()) << width;
        EXPECT_EQ (Access::volumeKnob (s).getY(), Access::transposeSlider (s).getBottom() + 3 + 13) << width;
        for (auto* d : details)
            EXPECT_FALSE (d->isVisible()) << width;
    }
}

// The open details block of the noise takes the 40 px its two toggles need, just over the mixer
// bar, and the volume and pan knobs keep the height they have with the block closed.
TEST (ChannelStrip, OpenDetailsTakeWhatTheyNeedAndTheKnobsTheRest)
{
    for (const int width : {250, 155})
    {
        StripFixture f (ChannelType::noise, width, 374);
        auto& s = f.strip;
        const auto closedKnob = Access::volumeKnob (s).getBounds();
        EXPECT_EQ (closedKnob.getHeight(), 120) << width;
        openDetails (s);
        EXPECT_EQ (Access::volumeKnob (s).getBounds(), closedKnob) << width;
        EXPECT_EQ (Access::panKnob (s).getHeight(), 120) << width;
        const auto& constVol = *Access::noiseDetails (s)[0];
        const auto& envLoop = *Access::noiseDetails (s)[1];
        EXPECT_EQ (constVol.getHeight() + envLoop.getHeight(), 40) << width;
        EXPECT_EQ (envLoop.getBottom(), Access::mixSlider (s).getY() - 13 - 3) << width;
        EXPECT_LE (Access::panKnob (s).getBottom(), constVol.getY()) << width;
    }
}

// Every strip with details, at every height the editor can give it (the Classic strips get 292 px
// and more) and the widths of eight and five strips: with the block open, its controls keep their
// full heights, and no two controls or captions meet.
TEST (ChannelStrip, OpenDetailsFitAtEveryHeight)
{
    for (const auto type : {ChannelType::pulse1, ChannelType::triangle, ChannelType::noise, ChannelType::dpcm})
        for (const int width : {155, 250})
        {
            StripFixture f (type, width, 292);
            auto& s = f.strip;
            openDetails (s);
            for (int height = 292; height <= 1340; ++height)
            {
                s.setSize (width, height);
                const auto where =
                    juce::String ((int)type) + " at " + juce::String (width) + " x " + juce::String (height);
                std::vector<juce::Rectangle<int>> areas;
                for (auto* c : s.getChildren())
                {
                    if (!c->isVisible() || c == &Access::enableButton (s) || c == &Access::detailsButton (s) ||
                        c == &Access::nameLabel (s))
                        continue;
                    auto area = c->getBounds();
                    // Sliders and boxes carry a caption, in the 13 px above them or at their left.
                    if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr)
                    {
                        const auto caption = s.captionArea (*c);
                        EXPECT_FALSE (caption.isEmpty()) << where;
                        area = caption.getY() < area.getY() ? area.withTop (area.getY() - 13) : area.getUnion (caption);
                    }
                    if (auto* slider = dynamic_cast<juce::Slider*> (c); slider != nullptr && slider->isRotary())
                    {
                        EXPECT_GE (c->getHeight(), 32) << where;
                    }
                    else if (dynamic_cast<juce::ToggleButton*> (c) != nullptr)
                    {
                        EXPECT_EQ (c->getHeight(), 20) << where;
                    }
                    else if (dynamic_cast<juce::Slider*> (c) != nullptr)
                    {
                        EXPECT_EQ (c->getHeight(), 22) << where;
                    }
                    EXPECT_TRUE (s.getLocalBounds().reduced (3).contains (area)) << where << ": " << area.toString();
                    for (const auto& other : areas)
                        EXPECT_FALSE (other.intersects (area)) << where << ": " << area.toString();
                    areas.push_back (area);
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
}

TEST (ChannelStrip, PulseStripAtTheDefaultFiveStripSize)
{
    StripFixture f (ChannelType::pulse2, 250, 374);
    auto& s = f.strip;
    EXPECT_EQ (Access::nameLabel (s).getBounds(), R (35, 3, 164, 38));
    EXPECT_EQ (Access::detailsButton (s).getBounds(), R (228, 0, 22, 38));
    EXPECT_EQ (Access::mixSlider (s).getBounds(), R (5, 349, 240, 22));
    EXPECT_EQ (Access::choiceBox (s).getBounds(), R (5, 60, 240, 24));
    EXPECT_EQ (Access::volumeKnob (s).getBounds(), R (5, 138, 118, 120));
    EXPECT_EQ (Access::panKnob (s).getBounds(), R (129, 138, 116, 120));
}

// At height 295 the height left for the knobs is 207; each kind takes its fixed heights F and
// shares the rest among its n rows of knobs.
TEST (ChannelStrip, KnobSizeFollowsTheFixedHeightsAndRowsOfEachKind)
{
    struct Case
    {
        ChannelType type;
        int fixed, rows;
    };
    const Case cases[] = {{ChannelType::pulse1, 94, 1},     {ChannelType::pulse2, 94, 1},
                          {ChannelType::triangle, 92, 1},   {ChannelType::noise, 94, 1},
                          {ChannelType::dpcm, 51, 2},       {ChannelType::vrc6Pulse1, 70, 2},
                          {ChannelType::vrc6Pulse2, 70, 2}, {ChannelType::vrc6Saw, 89, 2}};
    for (const auto& c : cases)
    {
        StripFixture f (c.type, 155, 295);
        auto& s = f.strip;
        const int k = (207 - c.fixed) / c.rows;
        const auto kind = static_cast<int> (c.type);
        if (Access::volumeKnob (s).isVisible())
        {
            EXPECT_EQ (Access::volumeKnob (s).getHeight(), k) << kind;
        }
        else
        {
            const auto pan = Access::panKnob (s).getBounds();
            const int kw = std::min (141, k + 28);
            EXPECT_EQ (pan, R (3 + (149 - kw) / 2, pan.getY(), kw, k)) << kind;
        }
        if (Access::primaryKnob (s).isVisible())
        {
            EXPECT_EQ (Access::primaryKnob (s).getHeight(), k) << kind;
        }
    }
}

TEST (ChannelStrip, CentredKnobsKeepTheirSizeInALowStrip)
{
    StripFixture f (ChannelType::dpcm, 155, 200); // 33 pixels for two rows of knobs
    auto& s = f.strip;
    EXPECT_EQ (Access::primaryKnob (s).getHeight(), 56);
    EXPECT_EQ (Access::panKnob (s).getHeight(), 56);
    EXPECT_EQ (Access::primaryKnob (s).getWidth(), 84);

    StripFixture narrow (ChannelType::vrc6Saw, 14, 374);
    EXPECT_EQ (Access::panKnob (narrow.strip).getWidth(), 0);
    EXPECT_EQ (Access::nameLabel (narrow.strip).getWidth(), 0);

    StripFixture low (ChannelType::pulse1, 155, 120); // the volume row gets what is left
    EXPECT_EQ (Access::volumeKnob (low.strip).getHeight(), 0);
}

TEST (ChannelStrip, EachKindShowsItsOwnControls)
{
    StripFixture tri (ChannelType::triangle);
    EXPECT_EQ (Access::infoLabel (tri.strip).getText(), "32-Step");
    EXPECT_EQ (Access::volumeLabel (tri.strip).getText(), "Fixed");
    EXPECT_TRUE (Access::volumeLabel (tri.strip).isVisible());
    EXPECT_EQ (Access::volumeKnob (tri.strip).getParentComponent(), nullptr);
    EXPECT_EQ (Access::choiceBox (tri.strip).getParentComponent(), nullptr);

    StripFixture pulse (ChannelType::pulse1);
    auto& duty = Access::choiceBox (pulse.strip);
    ASSERT_EQ (duty.getNumItems(), 4);
    EXPECT_EQ (duty.getItemText (0), "12.5%");
    EXPECT_EQ (duty.getItemId (0), 1);
    pulse.setParam ("p1Duty", 0.0f);
    EXPECT_EQ (duty.getText(), "12.5%");
    duty.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (pulse.param ("p1Duty"), 3.0f);
    EXPECT_EQ (Access::transposeSlider (pulse.strip).getTextFromValue (5.0), "5 st");
    // Both invisible buttons stay reachable from the keyboard and by accessibility clients.
    EXPECT_TRUE (Access::enableButton (pulse.strip).getWantsKeyboardFocus());
    EXPECT_TRUE (Access::detailsButton (pulse.strip).getWantsKeyboardFocus());
    EXPECT_EQ (Access::detailsButton (pulse.strip).getTitle(), "Show channel details");

    StripFixture noise (ChannelType::noise);
    EXPECT_EQ (Access::choiceBox (noise.strip).getItemText (0), "Long");
    EXPECT_TRUE (Access::noisePeriodSlider (noise.strip).isVisible());

    StripFixture saw (ChannelType::vrc6Saw);
    EXPECT_EQ (Access::detailsButton (saw.strip).getParentComponent(), nullptr);
    EXPECT_EQ (Access::detailsButton (saw.strip).getBounds(), R());
    EXPECT_EQ (Access::nameLabel (saw.strip).getText(), "V.SAW");
    EXPECT_EQ (Access::nameLabel (saw.strip).findColour (juce::Label::textColourId), vesk::ui::Palette::vrc6Text)
        << "the VRC6 orange, readable";
    EXPECT_EQ (Access::enableButton (saw.strip).getTitle(), "V.SAW enable");
    EXPECT_EQ (Access::primaryKnob (saw.strip).getMaximum(), 63.0);
}

TEST (ChannelStrip, HeaderPressesFlipTheSwitchOrTheDetails)
{
    StripFixture f (ChannelType::pulse1);
    f.window.show();
    HostLog host (f.processor);
    auto& s = f.strip;
    ASSERT_GT (f.param ("p1Enabled"), 0.5f);

    // On the lamp, and anywhere over the invisible switch: flips on release, as one gesture.
    for (const auto p : {juce::Point<float> (20.0f, 20.0f), juce::Point<float> (8.0f, 34.0f)})
    {
        host.clear();
        const bool wasOn = f.param ("p1Enabled") > 0.5f;
        f.window.move (p);
        f.window.down (p);
        EXPECT_EQ (f.param ("p1Enabled") > 0.5f, wasOn);
        f.window.up (p);
        EXPECT_NE (f.param ("p1Enabled") > 0.5f, wasOn);
        host.expectOneGestureOn ("p1Enabled");
    }

    // On the name: the details open at once and no parameter moves.
    host.clear();
    f.window.down ({70.0f, 20.0f});
    EXPECT_TRUE (Access::expanded (s));
    f.window.up ({70.0f, 20.0f});
    EXPECT_TRUE (Access::expanded (s));
    // On the triangle: they close on release.
    f.window.click ({143.0f, 20.0f});
    EXPECT_FALSE (Access::expanded (s));
    // A right click in the header is a press like any other.
    f.window.click ({70.0f, 30.0f}, true);
    EXPECT_TRUE (Access::expanded (s));
    // Below the header band nothing happens.
    f.window.click ({70.0f, 38.5f});
    f.window.click ({70.0f, 52.0f});
    EXPECT_TRUE (Access::expanded (s));
    host.expectNothing();
}

TEST (ChannelStrip, Vrc6HeaderHasNoDetailsToOpen)
{
    StripFixture f (ChannelType::vrc6Pulse2);
    f.window.show();
    HostLog host (f.processor);
    f.window.click ({70.0f, 20.0f});
    f.window.click ({143.0f, 20.0f});
    EXPECT_FALSE (Access::expanded (f.strip));
    host.expectNothing();
    f.window.click ({8.0f, 34.0f});
    host.expectOneGestureOn ("vrc6P2Enabled");
}

TEST (ChannelStrip, DragsAreOneGestureOnTheirOwnParameter)
{
    StripFixture f (ChannelType::pulse1);
    f.window.show();
    HostLog host (f.processor);
    const float before = f.param ("p1Volume");

    f.window.drag ({40.0f, 198.0f}, {40.0f, 260.0f});
    EXPECT_LT (f.param ("p1Volume"), before);
    host.expectOneGestureOn ("p1Volume");

    host.clear();
    f.window.drag ({30.0f, 360.0f}, {100.0f, 360.0f});
    host.expectOneGestureOn ("p1Mix");

    host.clear();
    f.window.drag ({115.0f, 198.0f}, {115.0f, 260.0f});
    EXPECT_LT (f.param ("p1Pan"), 0.0f);
    host.expectOneGestureOn ("p1Pan");
}

TEST (ChannelStrip, HostChangesReachTheLampAndTheTriangle)
{
    StripFixture f (ChannelType::pulse1);
    const auto lampPixel = [&f] { return f.window.snapshot().getPixelAt (23, 22); };
    expectColourNear (lampPixel(), vesk::ui::Palette::primary, 0);

    f.setParam ("p1Enabled", 0.0f);
    EXPECT_FALSE (Access::enableButton (f.strip).getToggleState());
    expectColourNear (lampPixel(), vesk::ui::Palette::surface.darker (0.3f), 0);

    f.setParam ("p1Enabled", 1.0f);
    expectColourNear (lampPixel(), vesk::ui::Palette::primary, 0);

    // The triangle points right while closed and down while open.
    const auto tip = [&f] { return f.window.snapshot().getPixelAt (142, 19); };
    expectColourNear (tip(), vesk::ui::Palette::textSecondary, 30);
    openDetails (f.strip);
    expectColourNear (tip(), vesk::ui::Palette::primary, 30);
}

TEST (ChannelStrip, ActivityRepaintsOnlyWhatChanges)
{
    StripFixture f (ChannelType::noise);
    auto& s = f.strip;
    auto& repaints = recordRepaints (s);
    std::atomic<bool> flag{false};

    // Without a flag, and with an idle one, the timer repaints nothing.
    for (int i = 0; i < 5; ++i)
        Access::tick (s);
    s.setActivityFlag (&flag);
    for (int i = 0; i < 5; ++i)
        Access::tick (s);
    EXPECT_TRUE (repaints.areas.empty());

    flag = true;
    Access::tick (s);
    EXPECT_TRUE (Access::lastActive (s));
    ASSERT_EQ (repaints.areas.size(), 1u);
    EXPECT_EQ (repaints.areas[0], s.getLocalBounds());

    repaints.areas.clear();
    Access::tick (s);
    Access::tick (s);
    ASSERT_EQ (repaints.areas.size(), 2u);
    EXPECT_EQ (repaints.areas[1], R (0, 0, 155, 42));

    // Switched off while it plays: its own button repaints once, then the strip stays still.
    f.setParam ("noiseEnabled", 0.0f);
    repaints.areas.clear();
    for (int i = 0; i < 5; ++i)
        Access::tick (s);
    EXPECT_TRUE (repaints.areas.empty());
    EXPECT_TRUE (Access::lastActive (s));

    flag = false;
    Access::tick (s);
    ASSERT_EQ (repaints.areas.size(), 1u);
    EXPECT_EQ (repaints.areas[0], s.getLocalBounds());

    s.setActivityFlag (nullptr);
    flag = true;
    repaints.areas.clear();
    Access::tick (s);
    EXPECT_TRUE (repaints.areas.empty());
}

TEST (ChannelStrip, HoverRepaintsTheHeaderBandOnEntryAndExit)
{
    StripFixture f (ChannelType::pulse1);
    f.window.show();
    auto& repaints = recordRepaints (f.strip);
    f.window.move ({70.0f, 52.0f});
    EXPECT_FALSE (Access::headerHover (f.strip));
    EXPECT_TRUE (repaints.areas.empty());
    f.window.move ({70.0f, 30.0f});
    f.window.move ({72.0f, 31.0f});
    EXPECT_TRUE (Access::headerHover (f.strip));
    ASSERT_EQ (repaints.areas.size(), 1u);
    EXPECT_EQ (repaints.areas[0], R (0, 0, 155, 42));
    f.window.move ({300.0f, 30.0f});
    EXPECT_FALSE (Access::headerHover (f.strip));
    EXPECT_EQ (repaints.areas.size(), 2u);
}

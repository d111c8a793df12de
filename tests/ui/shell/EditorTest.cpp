/*
 * Opens the whole editor over a fake display and checks it against the processor's parameters and
 * the settings file. The tests cover the opening size, mode and tab, and how tabs and engine
 * switches show one panel. They also check that opaque children cover their bounds, that DPCM
 * files fill sample slots, and how the stored UI scale is read, capped, written back and applied.
 * Each test builds its own EditorFixture, and FakePlatform supplies a display of the given bounds,
 * or none at all.
 */
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/EditorScale.h"

#include <gtest/gtest.h>

using uitest::EditorFixture;
using vesk::ui::EditorScale;

namespace
{
// Writes a 64-byte file with the .dmc extension into the temp directory and returns it. The caller
// deletes it afterwards.
juce::File writeDpcmFile (const juce::String& name)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".dmc");
    juce::MemoryBlock bytes (64, false);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (0x55 + i);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Reads the parameter's raw value rather than its normalised 0 to 1 form, so a sample slot
// compares as a whole number.
float plain (BrennikProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (Editor, OpensClassicAtTheDesignSizeWithTheFxTab)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 980);
    EXPECT_FLOAT_EQ (e.currentScale, 1.0f);
    EXPECT_FALSE (e.isModern);
    EXPECT_TRUE (e.channelStrips.isVisible());
    EXPECT_FALSE (e.modernPanel.isVisible());
    EXPECT_FALSE (e.channelStrips.vrc6Visible);
    // In Classic mode the channel strips take the engine panel rectangle that EditorLayout gives
    // for 1280 x 980.
    EXPECT_EQ (e.channelStrips.getBounds(), juce::Rectangle<int> (0, 192, 1280, 382));
    EXPECT_TRUE (e.effectsBar.isVisible());
    EXPECT_FALSE (e.modulationBar.isVisible());
    EXPECT_FALSE (e.seqPanel.isVisible());
    EXPECT_TRUE (e.fxTabButton.getToggleState());
    EXPECT_EQ (e.keyboard.getRangeStart(), 36);
    EXPECT_EQ (e.keyboard.getRangeEnd(), 96);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 1280);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1960);
    // Compared by address: the effects bar must use the editor's own look and feel object.
    EXPECT_EQ (&e.effectsBar.getLookAndFeel(), &e.getLookAndFeel());
}

TEST (Editor, ModernAndVrc6FollowTheParametersAtOpening)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    // Parameters set before open() decide the first mode. In Modern mode the scope is 22 px tall
    // and the panel starts at 158.
    uitest::setParameter (f.processor, "engineMode", 1.0f);
    uitest::setParameter (f.processor, "vrc6Enabled", 1.0f);
    auto& e = f.open();
    EXPECT_TRUE (e.isModern);
    EXPECT_FALSE (e.channelStrips.isVisible());
    EXPECT_TRUE (e.modernPanel.isVisible());
    EXPECT_EQ (e.waveformDisplay.getHeight(), 22);
    EXPECT_EQ (e.modernPanel.getBounds(), juce::Rectangle<int> (0, 158, 1280, 416));
    EXPECT_TRUE (e.channelStrips.vrc6Visible);
}

TEST (Editor, TabsShowExactlyOneBottomPanel)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    e.seqTabButton.triggerClick();
    // The click is delivered through the message loop, so messages are pumped before the tab
    // change is checked.
    uitest::pumpMessages();
    EXPECT_EQ (e.currentBottomTab, 2);
    EXPECT_TRUE (e.seqPanel.isVisible());
    EXPECT_FALSE (e.effectsBar.isVisible());
    EXPECT_FALSE (e.fxTabButton.getToggleState());
    EXPECT_TRUE (e.seqTabButton.getToggleState());

    e.setBottomTab (1);
    EXPECT_TRUE (e.modulationBar.isVisible());
    EXPECT_FALSE (e.seqPanel.isVisible());
    EXPECT_TRUE (e.modTabButton.getToggleState());
    EXPECT_FALSE (e.seqTabButton.getToggleState());
    EXPECT_EQ (e.modulationBar.getBounds(), juce::Rectangle<int> (0, 604, 1280, 180));
}

// The window paints no background under the children it marks opaque: each must cover every
// pixel of its bounds, at the window's scales.
TEST (Editor, OpaqueChildrenPaintEveryPixel)
{
    EditorFixture f;
    auto& e = f.open();
    e.setSize (1280, 980);
    for (auto* child : std::initializer_list<juce::Component*>{&e.topBar, &e.effectsBar, &e.modulationBar, &e.keyboard})
    {
        ASSERT_TRUE (child->isOpaque());
        // Checked at a fractional scale as well as at 1, so a fill that stops short of an edge
        // would show.
        child->setOpaque (false); // so that the snapshot keeps what the painting leaves transparent
        for (const float scale : {1.0f, 1.25f})
        {
            const auto image = child->createComponentSnapshot (child->getLocalBounds(), true, scale);
            // Any pixel with alpha below 255 is one where the window's unpainted background would
            // show.
            int transparent = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() != 255)
                        ++transparent;
            EXPECT_EQ (transparent, 0) << child->getBounds().toString() << " at " << scale;
        }
        // Restores opacity so the next child and later tests see the editor as it was built.
        child->setOpaque (true);
    }
}

TEST (Editor, DpcmFileSelectsItsSampleUnlessTheManagerRefusesIt)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    ASSERT_TRUE (e.modulationBar.onLoadDpcmFile);

    e.modulationBar.onLoadDpcmFile (juce::File ("/nonexistent/kick.dmc"));
    EXPECT_FLOAT_EQ (plain (f.processor, "dpcmSample"), 0.0f);

    const auto file = writeDpcmFile ("brennik-editor-test");
    e.modulationBar.onLoadDpcmFile (file);
    // The first file loaded selects slot 4, and each of the 15 further loads takes the next slot,
    // up to 19: sixteen files in all.
    EXPECT_FLOAT_EQ (plain (f.processor, "dpcmSample"), 4.0f);

    for (int i = 1; i < 16; ++i)
        e.modulationBar.onLoadDpcmFile (file);
    EXPECT_FLOAT_EQ (plain (f.processor, "dpcmSample"), 19.0f);
    // Back on slot 2, a load the full manager refuses leaves the selection where it was.
    uitest::setParameter (f.processor, "dpcmSample", 2.0f);
    e.modulationBar.onLoadDpcmFile (file);
    EXPECT_FLOAT_EQ (plain (f.processor, "dpcmSample"), 2.0f) << "a full manager changes nothing";
    file.deleteFile();
}

TEST (EditorScaleSetting, StoredScaleIsCappedByTheDisplayButNotWhenChosen)
{
    FakePlatform desktop; // 1920 x 1080
    EditorFixture f;
    BrennikEditor::writeSetting ("uiScale", "2");
    auto& e = f.open();
    EXPECT_NEAR (e.currentScale, 0.99184f, 1e-5f);
    EXPECT_EQ (BrennikEditor::readSetting ("uiScale", {}), "2") << "the capped value is not stored";
    EXPECT_EQ (e.topBar.scaleBox.getText(), "99%") << "the box shows the scale in force, not the stored 200 %";

    // Choosing menu entry 2 counts as the user's choice: it applies 1.25 uncapped and stores its
    // text. applyScale stores 1 and 2 as given, with no cap.
    e.topBar.scaleBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.currentScale, 1.25f);
    EXPECT_EQ (BrennikEditor::readSetting ("uiScale", {}), "1.25");
    e.applyScale (1.0f);
    EXPECT_EQ (BrennikEditor::readSetting ("uiScale", {}), "1");
    e.applyScale (2.0f);
    EXPECT_EQ (BrennikEditor::readSetting ("uiScale", {}), "2");
}

TEST (Editor, EngineSwitchBackToClassicReappliesTheVrc6Strips)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    uitest::setParameter (f.processor, "vrc6Enabled", 1.0f);
    // After switching to Modern, the strips' VRC6 flag is cleared by hand. The switch back to
    // Classic must then restore it from the vrc6Enabled parameter, which is still set.
    e.topBar.onEngineModeChanged (true);
    EXPECT_TRUE (e.modernPanel.isVisible());
    EXPECT_EQ (e.waveformDisplay.getHeight(), 22);
    e.channelStrips.setVrc6Visible (false);

    e.topBar.onEngineModeChanged (false);
    EXPECT_TRUE (e.channelStrips.isVisible());
    EXPECT_FALSE (e.modernPanel.isVisible());
    EXPECT_EQ (e.waveformDisplay.getHeight(), 56);
    EXPECT_TRUE (e.channelStrips.vrc6Visible);
}

TEST (Editor, PresetWithStepSequencesSelectsTheSeqTab)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    auto& presets = f.processor.presetManager;
    int with = -1, without = -1;
    // Scans the factory presets only until one with step-sequence data and one without are both
    // found. The conditional chooses which index a preset fills, so each keeps the last preset of
    // its kind seen before both are set.
    for (int i = 0; i < static_cast<int> (presets.factoryCount) && (with < 0 || without < 0); ++i)
        (presets.presetHasStepSeqData (i) ? with : without) = i;
    ASSERT_GE (with, 0);
    ASSERT_GE (without, 0);

    e.setBottomTab (1);
    f.processor.setCurrentProgram (without);
    e.topBar.onPresetChanged();
    EXPECT_EQ (e.currentBottomTab, 1) << "the tab stays";
    f.processor.setCurrentProgram (with);
    e.topBar.onPresetChanged();
    EXPECT_EQ (e.currentBottomTab, 2);
    EXPECT_TRUE (e.seqPanel.isVisible());
}

TEST (Editor, TelemetrySwitchGoesThroughTheSettingsFile)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    EXPECT_TRUE (e.topBar.isTelemetryEnabled());
    // Turning telemetry off writes 0 to the settings file and also marks consent as seen.
    e.topBar.setTelemetryEnabled (false);
    EXPECT_FALSE (e.topBar.isTelemetryEnabled());
    EXPECT_EQ (BrennikEditor::readSetting ("telemetryEnabled", {}), "0");
    EXPECT_EQ (BrennikEditor::readSetting ("telemetryConsentSeen", {}), "1");
}

TEST (EditorScaleSetting, ResizeLimitsStayInEditorUnitsAtEveryScale)
{
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    EditorFixture f;
    auto& e = f.open();
    for (auto scale : EditorScale::menuScales)
    {
        // applyScale changes only the transform. The limits and the 1280 x 980 size stay in editor
        // units, and mat00, the x scale, equals the chosen scale.
        e.applyScale (scale);
        const auto* limits = e.getConstrainer();
        EXPECT_EQ (limits->getMinimumWidth(), 1280) << scale;
        EXPECT_EQ (limits->getMinimumHeight(), 756) << scale;
        EXPECT_EQ (limits->getMaximumWidth(), 2560) << scale;
        EXPECT_EQ (limits->getMaximumHeight(), 1960) << scale;
        EXPECT_EQ (e.getWidth(), 1280) << "the window keeps its size in units at " << scale;
        EXPECT_EQ (e.getHeight(), 980) << scale;
        EXPECT_FLOAT_EQ (e.getTransform().mat00, scale);
    }
}

TEST (EditorScaleSetting, StoredTextsOpenAtTheirScale)
{
    FakePlatform desktop (std::nullopt); // no display: no cap
    struct Case
    {
        const char* text;
        float scale;
    };
    // With no display nothing is capped, so "3" opens at 3 and "1.01" opens at exactly 1.01. Texts
    // under 1, nan, inf and non-numeric texts open at 1, and the transform stays finite.
    for (const auto& c : {Case{"0.5", 1.0f}, Case{"1.01", 1.01f}, Case{"1.3", 1.3f}, Case{"3", 3.0f}, Case{"nan", 1.0f},
                          Case{"inf", 1.0f}, Case{"zoom", 1.0f}})
    {
        // A fresh fixture per case, so each open reads the text just written.
        EditorFixture f;
        BrennikEditor::writeSetting ("uiScale", c.text);
        EXPECT_FLOAT_EQ (f.open().currentScale, c.scale) << c.text;
        EXPECT_TRUE (std::isfinite (f.editor->getTransform().mat00)) << c.text;
    }
}

TEST (EditorScaleSetting, MissingOrMalformedFileOpensAtOne)
{
    FakePlatform desktop (std::nullopt);
    EditorFixture f;
    // With no settings file the editor opens at 1. A truncated XML element holding uiScale 2 is
    // then written, and that malformed file also opens at 1.
    uitest::clearSettings();
    EXPECT_FLOAT_EQ (f.open().currentScale, 1.0f);
    f.close();
    BrennikEditor::getSettingsFile().replaceWithText ("<BrennikSettings uiScale=\"2\"");
    EXPECT_FLOAT_EQ (f.open().currentScale, 1.0f);
}

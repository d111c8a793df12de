// The effects bar in Brennik.vst3's window, driven with XTEST input at the X server.
#include "Vst3Window.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Where the effects bar sits in the editor at its design size (FX tab shown).
constexpr int barTop = 604;
constexpr int sectionWidth = 256;

size_t distinctValues (const std::vector<float>& samples)
{
    return std::set<float> (samples.begin(), samples.end()).size();
}

// The amplitude-weighted mean frequency of a stretch of the signal (a plain DFT, Hann window).
double spectralCentroid (const std::vector<float>& samples, size_t from, size_t length, double sampleRate)
{
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < length / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * double (n) / double (length));
            const auto phase = juce::MathConstants<double>::twoPi * double (k * n % length) / double (length);
            re += window * samples[from + n] * std::cos (phase);
            im -= window * samples[from + n] * std::sin (phase);
        }
        const auto magnitude = std::sqrt (re * re + im * im);
        weighted += magnitude * double (k) * sampleRate / double (length);
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

void setPlain (Vst3Window& host, const char* id, float normalised)
{
    host.parameter (id).setValueNotifyingHost (normalised);
    runHostMessages();
}
} // namespace

TEST (HostedEditor, Vst3CrushHeaderPressSwitchesTheBitCrusher)
{
    hosted::Screen screen;
    if (! screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);

    setPlain (host, "bcBitDepth", 3.0f / 15.0f); // 4 bits: a crushed note has only a few levels
    const auto clean = host.renderNote (57, 20);
    ASSERT_EQ (host.value ("bcEnabled"), 0.0f);

    // Beside the CRUSH lamp, in the header.
    screen.click (host.window(), 100, barTop + 20, runHostMessages);
    ASSERT_TRUE (hosted::waitFor ([&] { return host.value ("bcEnabled") == 1.0f; }, runHostMessages, 3000))
        << "the header press reaches the host";

    const auto crushed = host.renderNote (57, 20);
    EXPECT_GT (distinctValues (clean), 200u);
    EXPECT_LT (distinctValues (crushed), 40u);
}

TEST (HostedEditor, Vst3CutoffDragIsOneGestureAndDarkensTheNote)
{
    hosted::Screen screen;
    if (! screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);

    setPlain (host, "fltEnabled", 1.0f);
    constexpr size_t from = 8192, length = 2048;
    const auto centroidBefore = spectralCentroid (host.renderNote (57, 24), from, length, Vst3Window::sampleRate);

    auto& cutoff = host.parameter ("fltCutoff");
    const auto before = cutoff.getValue();
    testsupport::GestureCounter gestures (cutoff);

    // From the middle of the Cutoff knob, 60 pixels down.
    screen.drag (host.window(), sectionWidth + 90 + 38, barTop + 60 + 50, 0, 60, runHostMessages);
    hosted::waitFor ([&] { return gestures.ends > 0; }, runHostMessages, 3000);

    EXPECT_LT (cutoff.getValue(), before);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GT (gestures.changes, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);

    const auto centroidAfter = spectralCentroid (host.renderNote (57, 24), from, length, Vst3Window::sampleRate);
    EXPECT_LT (centroidAfter, centroidBefore * 0.7) << centroidBefore << " Hz before the drag";
}

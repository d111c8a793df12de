/*
 * Renders every factory preset at 48 kHz in a fresh harness, playing the notes and hold time
 * chosen by preset name or else by category. It checks that the output is finite and audible, and
 * inside a level window unless the preset is in the given list. It also checks that the output
 * comes from the engine the preset manager reports, that percussion decays, that pads hold, and
 * that every bass is darker than the median lead on one shared note. renderPreset turns a Playing
 * into note events at block boundaries and collects both channels into a Render for measuring.
 * Setting BRENNIK_PRESET_REPORT prints one line of figures per preset.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
// 480 samples are 10 ms at 48 kHz, so note timings fall on 10 ms steps.
constexpr int kBlock = 480;

// The presets whose lists are fixed; every other factory preset is designed and level-matched.
const char* const kGivenPresets[] = {"Init",
                                     "Square 50",
                                     "Modern Init",
                                     "Reese Detune",
                                     "Dual Harmony",
                                     "Glide Lead",
                                     "Demon Castle (Multitrack)",
                                     "Acid Bass",
                                     "Rock Kit",
                                     "Acid Riff",
                                     "Bouncy Arp",
                                     "Duty Wobble",
                                     "Triangle Bassline",
                                     "Chip Groove",
                                     "Jump",
                                     "Coin",
                                     "Laser Zap",
                                     "Power Up",
                                     "Power Down",
                                     "Explosion",
                                     "Hit",
                                     "Blip Select",
                                     "1-Up",
                                     "Alarm"};

struct Note
{
    int note;
    int channel = 1;
};

// How a category is played: its notes and how long they are held.
struct Playing
{
    std::vector<Note> notes;
    // Seconds from the note-on to the note-off; renderPreset rounds this to whole blocks.
    double holdSeconds;
};

// Keyed by category. kPlaying.at throws for a category missing here, so a new category needs an
// entry unless every preset in it is listed by name.
const std::map<juce::String, Playing> kPlaying = {
    {"Basics", {{{60}}, 1.5}},          {"Bass", {{{48}}, 1.5}},      {"Lead", {{{72}}, 1.5}},
    {"Pad", {{{60}, {64}, {67}}, 1.5}}, {"Pluck/Key", {{{72}}, 1.5}}, {"Arp", {{{60}, {64}, {67}}, 1.5}},
    {"Percussion", {{{36}}, 0.1}},      {"SFX", {{{72}}, 1.0}},       {"Ensemble", {{{60}, {64}, {67}}, 1.5}},
    {"Atmosphere", {{{60}}, 1.5}},      {"Texture", {{{48}}, 1.5}},   {"Sequenced", {{{60}}, 1.5}},
    {"Rock", {{{52}, {59}}, 1.5}},
};

// Sounds played otherwise than their category.
const std::map<juce::String, Playing> kPlayingByName = {
    {"Noise Hat", {{{42}}, 0.1}},
    {"Metal Hat", {{{42}}, 0.1}},
    {"Noise Snare", {{{38}}, 0.1}},
    {"Noise Tom", {{{45}}, 0.1}},
    {"Rock Bass", {{{40}}, 1.5}},
    {"Rock Kit", {{{36}}, 0.1}},
    {"Rock Kick", {{{36}}, 0.1}},
    {"Rock Snare", {{{38}}, 0.1}},
    {"Rock Tom", {{{45}}, 0.1}},
    {"Rock Hi-Hat", {{{42}}, 0.1}},
    // Split mode: one part per MIDI channel, as a multitrack song plays it.
    {"Demon Castle (Multitrack)", {{{72, 1}, {67, 2}, {48, 3}, {60, 10}}, 1.5}},
    {"Overworld (Multitrack)", {{{72, 1}, {67, 2}, {48, 3}, {60, 10}}, 1.5}},
};

struct Render
{
    std::vector<float> left, right;
    bool modernRendered = false;

    // Largest absolute sample over both channels between two times in seconds. The end is clamped
    // to the render, so the default covers all of it, and a start past the end gives 0.
    float peak (double from = 0.0, double to = 1.0e9) const
    {
        const auto a = (size_t)(from * kRate);
        const auto b = std::min (left.size(), (size_t)(to * kRate));
        float p = 0.0f;
        for (size_t i = a; i < b; ++i)
            p = std::max ({p, std::abs (left[i]), std::abs (right[i])});
        return p;
    }

    bool finite() const
    {
        return std::all_of (left.begin(), left.end(), [] (float v) { return std::isfinite (v); }) &&
               std::all_of (right.begin(), right.end(), [] (float v) { return std::isfinite (v); });
    }

    // Spectral centroid in Hz of a window of the left channel.
    double centroid (double from, int length = 2048) const
    {
        // Reads samples start to start + length with no bounds check, so the window must lie
        // inside the render.
        const auto start = (size_t)(from * kRate);
        double weighted = 0.0, total = 0.0;
        // Bins 1 to length/2 - 1; the DC bin and the Nyquist bin are left out.
        for (int k = 1; k < length / 2; ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < length; ++n)
            {
                // A Hann window on each sample. The inner loop is a direct DFT of one bin, so 2048
                // samples cost about two million steps.
                const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / length);
                sum += std::polar ((double)left[start + (size_t)n] * window,
                                   -2.0 * juce::MathConstants<double>::pi * k * n / length);
            }
            const double magnitude = std::abs (sum);
            // Bin k stands for k * rate / length Hz; for example, k = 10 with 2048 samples is
            // about 234 Hz. The result is therefore a magnitude-weighted mean frequency.
            weighted += magnitude * k * kRate / length;
            total += magnitude;
        }
        return total > 0.0 ? weighted / total : 0.0;
    }
};

Render renderPreset (int program, const Playing& playing, double seconds = 2.0)
{
    // A fresh harness for each render, so no state from an earlier preset carries over.
    ProcessorHarness h (kRate, kBlock);
    h->setCurrentProgram (program);

    Render r;
    // Two seconds gives 2.0 * 48000 / 480 = 200 blocks.
    const int blocks = (int)std::ceil (seconds * kRate / kBlock);
    // A hold of 1.5 s releases at block 150 and 0.1 s at block 10. If this value is not below
    // blocks, no note-off is sent.
    const int releaseBlock = (int)std::round (playing.holdSeconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& n : playing.notes)
        {
            if (b == 0)
                h.noteOn (n.note, n.channel, 100);
            if (b == releaseBlock)
                h.noteOff (n.note, n.channel);
        }
        auto& buffer = h.render();
        for (int i = 0; i < kBlock; ++i)
        {
            r.left.push_back (buffer.getSample (0, i));
            r.right.push_back (buffer.getSample (1, i));
        }
    }
    r.modernRendered = Access::wasModern (*h);
    return r;
}

double dB (float v)
{
    // Clamped at 1e-9, so silence gives -180 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (v, 1.0e-9f));
}

const Playing& playingFor (const vesk::Preset& preset)
{
    const auto byName = kPlayingByName.find (preset.name);
    // An entry by name wins over the category entry.
    return byName != kPlayingByName.end() ? byName->second : kPlaying.at (preset.category);
}
} // namespace

TEST (FactoryPresetRender, EveryPresetPlaysAtItsLevelWithItsEngineAndCategory)
{
    // A processor made only to read the preset list; each render builds its own.
    const auto probe = std::make_unique<BrennikProcessor>();
    const auto& pm = probe->presetManager;
    const bool report = std::getenv ("BRENNIK_PRESET_REPORT") != nullptr;

    std::vector<double> bassCentroids, leadCentroids;
    for (int i = 0; i < (int)pm.factoryCount; ++i)
    {
        const auto& preset = pm.presets[(size_t)i];
        SCOPED_TRACE (preset.name.toStdString());
        const bool given = std::any_of (std::begin (kGivenPresets), std::end (kGivenPresets),
                                        [&] (const char* name) { return preset.name == name; });

        const auto r = renderPreset (i, playingFor (preset));
        const double peakDb = dB (r.peak());
        // The windows are 0.9 to 1.1 s around the one-second mark and the last 0.1 s of the
        // two-second render.
        const double atOneSecond = dB (r.peak (0.9, 1.1));
        const double tail = dB (r.peak (1.9, 2.0));

        ASSERT_TRUE (r.finite());
        EXPECT_GT (peakDb, -40.0) << "silent";
        // Engine mode 1 is Modern.
        EXPECT_EQ (r.modernRendered, pm.getPresetEngineMode (i) == 1);
        if (!given)
        {
            EXPECT_GE (peakDb, -18.0);
            EXPECT_LE (peakDb, -1.0);
        }
        if (preset.category == "Percussion")
        {
            // The last 0.1 s of the render must be at least 40 dB below the peak.
            EXPECT_LT (tail, peakDb - 40.0) << "a drum dies away within two seconds";
        }
        if (preset.category == "Pad")
        {
            // kPlaying holds Pad notes for 1.5 s, so this window falls while they are still down.
            EXPECT_GT (atOneSecond, peakDb - 12.0) << "a pad holds";
        }

        double centroid = 0.0;
        if (preset.category == "Bass" || preset.category == "Lead")
        {
            // Both on the same note, past the attack.
            const auto same = renderPreset (i, {{{48}}, 1.0}, 0.5);
            // Samples 14400 to 16447, past the attack and inside the 24000 rendered.
            centroid = same.centroid (0.3, 2048);
            (preset.category == "Bass" ? bassCentroids : leadCentroids).push_back (centroid);
        }

        if (report)
            std::printf ("%3d %-28s %-11s peak %6.1f dB  1s %6.1f  tail %6.1f  centroid %6.0f%s\n", i,
                         preset.name.toRawUTF8(), preset.category.toRawUTF8(), peakDb, atOneSecond, tail, centroid,
                         given ? "  (given)" : "");
    }

    // A bass sits below a lead on the same note: every bass below the median lead.
    ASSERT_FALSE (leadCentroids.empty());
    std::sort (leadCentroids.begin(), leadCentroids.end());
    // For an even count this takes the upper of the two middle values.
    const double medianLead = leadCentroids[leadCentroids.size() / 2];
    for (const double c : bassCentroids)
        EXPECT_LT (c, medianLead);
}

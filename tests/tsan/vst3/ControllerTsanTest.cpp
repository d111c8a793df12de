// Brennik.vst3 under ThreadSanitizer in a host whose UI thread reads and sets the edit controller's values and picks
// programs, while another of its threads saves the plug-in's state and its audio thread runs blocks that change values
// themselves (a mapped MIDI controller on Master Volume), and that ends its controller and makes another now and then:
// nothing of the plug-in's races the host's threads, and a value the host set through the controller is never undone.
#include "support/LeanVst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

namespace
{
// The VST3 id the wrapper gives a parameter: the hash of its id, without the sign bit.
Steinberg::Vst::ParamID idOf (const std::string& parameterId)
{
    std::int32_t hash = 0;
    for (const unsigned char c : parameterId)
        hash = (std::int32_t) (31u * (std::uint32_t)hash + c);
    return (Steinberg::Vst::ParamID) ((std::uint32_t)hash & 0x7fffffffu);
}

double savedMasterVolume (testsupport::LeanVst3Host& host)
{
    const auto bytes = host.state();
    const std::string text (bytes.begin(), bytes.end());
    const auto at = text.find ("id=\"masterVolume\" value=\"");
    return at == std::string::npos ? -1.0 : std::atof (text.c_str() + at + 25);
}
} // namespace

TEST (ControllerTsan, TheHostsThreadsReadSetPickSaveAndMakeTheControllerAgainWhileBlocksChangeValues)
{
    testsupport::LeanVst3Host host (BRENNIK_VST3_PATH);
    ASSERT_TRUE (host.isOpen());
    const auto masterVolume = idOf ("masterVolume");
    const auto reverbMix = idOf ("rvMix");

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, saves{0};
    std::thread audio (
        [&]
        {
            // Expression, mapped to Master Volume, at a new value in every block.
            for (int i = 0; !stop.load(); ++i)
            {
                host.render ((i & 1) != 0 ? 40.0 / 128.0 : 100.0 / 128.0);
                blocks.fetch_add (1);
            }
        });
    std::thread saver (
        [&]
        {
            while (!stop.load())
                if (!host.state().empty())
                    saves.fetch_add (1);
        });

    double lastReverb = 0.0;
    double sum = 0.0;
    for (int i = 0; blocks.load() < 400 || saves.load() < 50 || i < 2000; ++i)
    {
        auto& controller = host.controller();
        sum += controller.getParamNormalized (masterVolume);
        lastReverb = 0.2 + 0.001 * (i % 500);
        controller.setParamNormalized (reverbMix, lastReverb);
        if (i % 100 == 50)
            controller.setParamNormalized (host.programParameter(), host.programValue ((i / 100) % 2 == 0 ? 48 : 13));
        if (i % 700 == 699)
            ASSERT_TRUE (host.remakeController());
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    saver.join();
    EXPECT_TRUE (std::isfinite (sum));

    // The next call of the host's on its UI thread: the controller holds what plays, and the host's own value.
    auto& controller = host.controller();
    controller.setParamNormalized (reverbMix, lastReverb);
    host.render();
    EXPECT_NEAR (controller.getParamNormalized (masterVolume), savedMasterVolume (host), 1.0e-6);
    EXPECT_FLOAT_EQ ((float)controller.getParamNormalized (reverbMix), (float)lastReverb);
}

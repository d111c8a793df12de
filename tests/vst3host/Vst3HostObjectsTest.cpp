#include "RecordingHostChecks.h"
#include "support/ForkedChild.h"

#include <gtest/gtest.h>

// Host objects Brennik.vst3 meets beyond the usual ones: an application object written in C, and an edit controller the
// host ends and makes again. Each runs in a child process, so that a crash fails the test rather than the run.
namespace
{
using namespace vst3test::checks;
using vst3test::RecordingVst3Host;

// The host plays a note, picks a program on its UI thread and sets a value right after it, with blocks between: what
// plays, what it saves and what the host and the controller hold agree, and nothing calls the host off its UI thread.
// The child's exit code: 0 where everything held, else the number of the first check that failed.
int pickAndEditThenCheck (RecordingVst3Host& host, const juce::String& program)
{
    host.sendNote (0, 60, true);
    for (int i = 0; i < 4; ++i)
    {
        host.renderBlock();
        host.pump();
    }
    const auto pick = host.programValue (program);
    if (pick < 0.0)
        return 2;
    host.setParameter (host.programParameter(), pick);
    host.setParameter (vst3Id ("masterVolume"), hostsVolume);
    for (int i = 0; i < 4; ++i)
    {
        host.renderBlock();
        host.pump();
    }
    if (currentPresetName (host) != program)
        return 3;
    if (std::abs (savedValue (host, "masterVolume") - hostsVolume) > sameValue)
        return 4;
    if (!valuesTheHostHoldsWrong (host).isEmpty())
        return 5;
    if (!valuesTheControllerHoldsWrong (host).isEmpty())
        return 6;
    for (const auto& call : host.calls())
        if (!call.onUiThread)
            return 7;
    return 0;
}

std::string outcome (std::optional<int> code)
{
    if (!code.has_value())
        return "the child crashed or hung";
    const char* what[] = {"everything held",
                          "the host did not open Brennik.vst3",
                          "no program to pick",
                          "the program is not the current one",
                          "the edit was not kept",
                          "the host's copy differs from the saved state",
                          "the controller differs from the saved state",
                          "a call reached the host off its UI thread",
                          "the controller was not made again"};
    return *code >= 0 && *code < (int)std::size (what) ? what[*code] : "exit code " + std::to_string (*code);
}
} // namespace

// A host written in C (VST3's C interface; Rust and Zig hosts alike) hands the plug-in an application object that is
// a structure whose first word points to a table of functions, with nothing of C++ about it: Brennik.vst3 loads and
// plays in it as in any other host.
TEST (Vst3Hosts, AnApplicationObjectWrittenInCIsAHostLikeAnyOther)
{
    testsupport::ForkedChild child (
        []
        {
            RecordingVst3Host::Options options;
            options.hostObjectInC = true;
            RecordingVst3Host host (options);
            if (!host.isOpen())
                return 1;
            const int result = pickAndEditThenCheck (host, "Full Band");
            host.close();
            return result;
        });
    ASSERT_TRUE (child.started());
    const auto code = child.waitForExit (std::chrono::minutes (5));
    EXPECT_EQ (code, std::optional<int> (0)) << outcome (code);
}

// The host ends the edit controller (the two halves disconnect both ways, it is terminated and released) and makes a
// new one for the same component, then goes on playing, picking and editing, as after a new project, as often as it
// likes. The new controller starts from what the plug-in holds, and nothing of the one that ended is reached again,
// by the host's calls or by the blocks.
TEST (Vst3Hosts, AControllerMadeAgainStartsFromWhatPlays)
{
    testsupport::ForkedChild child (
        []
        {
            RecordingVst3Host host;
            if (!host.isOpen())
                return 1;
            int result = pickAndEditThenCheck (host, "Echo Lead");
            for (const char* program : {"Full Band", "Modern Pulse Pad"})
            {
                if (result != 0)
                    break;
                if (!host.remakeController())
                    return 8;
                if (!valuesTheControllerHoldsWrong (host).isEmpty())
                    return 6;
                result = pickAndEditThenCheck (host, program);
            }
            host.close();
            return result;
        });
    ASSERT_TRUE (child.started());
    const auto code = child.waitForExit (std::chrono::minutes (5));
    EXPECT_EQ (code, std::optional<int> (0)) << outcome (code);
}

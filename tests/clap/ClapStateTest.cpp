/*
 * Checks the plug-in's state extension through a host that loads the built module. Each test saves
 * a state, edits its text or builds bytes by hand, loads them into an instance and saves again to
 * see what the plug-in kept. textOf and bytesOf convert between the framework's binary form and
 * plain XML text, and replace patches one fragment of that text. The fixture owns one module and
 * one instance; a test that makes another instance destroys it before TearDown unloads the module.
 */
#include <gtest/gtest.h>

#include "ClapEventList.h"
#include "ClapMemoryStream.h"
#include "ClapPlayer.h"
#include "ClapTestHost.h"

#include <algorithm>

#include <string>

using vesk::test::ClapMemoryStream;
using vesk::test::ClapTestHost;

namespace
{
// The state is the framework's binary XML: a magic number, the text's length, the text and a
// terminating zero.
std::string textOf (const std::vector<std::uint8_t>& bytes)
{
    // Fewer than nine bytes cannot hold the four marker bytes, the four length bytes and the
    // terminating zero, so such input reads as no text.
    if (bytes.size() < 9)
        return {};
    // Bytes 4 to 7 hold the text's length, least significant byte first; the marker bytes 0 to 3
    // are not checked here.
    const auto length =
        (std::size_t)bytes[4] | (std::size_t)bytes[5] << 8 | (std::size_t)bytes[6] << 16 | (std::size_t)bytes[7] << 24;
    // The length is clamped to the bytes present after the header, so a cut state gives its
    // surviving text instead of reading past the end; the terminating zero is left out when the
    // length is right.
    return std::string (bytes.begin() + 8, bytes.begin() + 8 + (std::ptrdiff_t)std::min (length, bytes.size() - 8));
}

std::vector<std::uint8_t> bytesOf (const std::string& text)
{
    std::vector<std::uint8_t> bytes{0x56, 0x43, 0x32, 0x21};
    // Each shift takes the next byte of the length, least significant first: a 300-character text
    // gives 0x2C, 0x01, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((std::uint8_t) (text.size() >> shift));
    bytes.insert (bytes.end(), text.begin(), text.end());
    // The terminating zero is not counted in the length, which matches what textOf reads back.
    bytes.push_back (0);
    return bytes;
}

void replace (std::string& text, const std::string& from, const std::string& to)
{
    // Only the first occurrence of from is replaced; a missing one fails the assertion and prints
    // what was looked for.
    const auto at = text.find (from);
    ASSERT_NE (at, std::string::npos) << from;
    text.replace (at, from.size(), to);
}
} // namespace

// One loaded module and one instance of the plug-in with its state extension.
class ClapState : public testing::Test
{
protected:
    // Each test gets a fresh module load and instance; a failed assertion here skips the test
    // body, and TearDown still destroys whatever was created.
    void SetUp() override
    {
        ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
        plugin = host.createPlugin();
        ASSERT_NE (plugin, nullptr);
        state = host.extension<vesk::clap::PluginState> (plugin, vesk::clap::extState);
        ASSERT_NE (state, nullptr);
    }

    void TearDown() override
    {
        // The instance is destroyed before unload because its code lives in the module; unloading
        // first would leave destroy pointing into a closed library.
        if (plugin != nullptr)
            plugin->destroy (plugin);
        host.unload();
    }

    // A failed save is recorded as a failure, but whatever the stream holds is still returned, so
    // later comparisons fail rather than crash.
    std::vector<std::uint8_t> saved (const vesk::clap::Plugin* instance) const
    {
        ClapMemoryStream stream;
        EXPECT_TRUE (state->save (instance, &stream.output));
        return stream.data;
    }

    // The stream reads from a copy of bytes; the plug-in's own verdict is returned so tests can
    // expect both acceptance and rejection.
    bool load (const vesk::clap::Plugin* instance, const std::vector<std::uint8_t>& bytes) const
    {
        ClapMemoryStream stream;
        stream.data = bytes;
        return state->load (instance, &stream.input);
    }

    ClapTestHost host;
    const vesk::clap::Plugin* plugin = nullptr;
    const vesk::clap::PluginState* state = nullptr;
};

TEST_F (ClapState, RoundTripKeepsStepsSamplesRoutingAndCurrentPreset)
{
    // The default state must already hold the routing and preset elements edited below, or replace
    // would not find them.
    auto text = textOf (saved (plugin));
    ASSERT_NE (text.find ("<MidiRoutingDefault v0=\"1\""), std::string::npos) << text;
    ASSERT_NE (text.find ("<CurrentPreset name=\"Init\""), std::string::npos);

    // A routing default, another current preset, a user sample and step data, as a project made
    // with the editor would hold them.
    const std::string steps = "<StepSeq ch=\"2\" numVol=\"2\" numPitch=\"1\" numDuty=\"0\" volLoop=\"1\" "
                              "pitchLoop=\"0\" dutyLoop=\"0\" vol=\"15,3\" pitch=\"-7\"/>";
    const std::string sample = "<UserDpcmSample name=\"Clap\" data=\"VaoP\"/>";
    replace (text, "<MidiRoutingDefault v0=\"1\"", "<MidiRoutingDefault v0=\"5\"");
    replace (text, "<CurrentPreset name=\"Init\"", "<CurrentPreset name=\"Acid Riff\"");
    // The new elements go just before the closing root tag, so they sit inside Parameters.
    replace (text, "</Parameters>", sample + steps + "</Parameters>");

    const auto* second = host.createPlugin();
    ASSERT_NE (second, nullptr);
    // A fresh instance is used, so the saved text can only match if every edited value came from
    // the loaded state rather than from defaults.
    EXPECT_TRUE (load (second, bytesOf (text)));
    // Equality of whole texts means nothing was dropped, reordered or rewritten on the way
    // through.
    EXPECT_EQ (textOf (saved (second)), text);
    second->destroy (second);
}

TEST_F (ClapState, ADeeplyNestedStateLeavesTheSoundAsItWas)
{
    const auto before = textOf (saved (plugin));

    // About 190 KB of elements nested 27,000 deep.
    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>";
    for (int i = 0; i < 27000; ++i)
        nested += "<a>";
    for (int i = 0; i < 27000; ++i)
        nested += "</a>";
    nested += "</Parameters>";
    // The load must be rejected as a whole and the earlier state saved again unchanged, so no
    // partly parsed state is applied.
    EXPECT_FALSE (load (plugin, bytesOf (nested)));
    EXPECT_EQ (textOf (saved (plugin)), before);
}

TEST_F (ClapState, BytesThatAreNoStateOfOursAreReportedAndChangeNothing)
{
    const auto before = saved (plugin);
    const auto text = textOf (before);

    // Halving keeps the header, so the length field promises more text than follows.
    auto truncated = before;
    truncated.resize (truncated.size() / 2);
    auto wrongMarker = before;
    // Flipping every bit of the first marker byte leaves the length and text intact, so only the
    // marker check can catch it.
    wrongMarker[0] ^= 0xFF;
    const std::string plainText = "not a state at all!";

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The cases run in turn on the same instance; the state is compared after each, so a case that
    // changed something is named in the failure.
    const Case cases[] = {
        {"19 bytes of text", std::vector<std::uint8_t> (plainText.begin(), plainText.end())},
        {"the framework's form around another root", bytesOf ("<SomethingElse><PARAM id=\"p1Volume\" value=\"3\"/>"
                                                              "</SomethingElse>")},
        {"the framework's form around text that is no XML", bytesOf ("Parameters")},
        {"a state cut in half", truncated},
        {"a state with another marker", wrongMarker},
        {"the marker alone", {0x56, 0x43, 0x32, 0x21}},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (load (plugin, c.bytes)) << c.name;
        EXPECT_EQ (textOf (saved (plugin)), text) << c.name;
    }

    // Its own state still loads.
    EXPECT_TRUE (load (plugin, before));
}

// A project opens: the host loads a saved state that differs from the defaults and reads the values itself. The
// plug-in reports none of them back, as changes or as a request to read them again: the host would take either for
// edits and mark the project changed. Nor does the plug-in mark it changed.
TEST_F (ClapState, ALoadedStateIsNeverReportedBackAsEdits)
{
    auto text = textOf (saved (plugin));
    replace (text, "<CurrentPreset name=\"Init\"", "<CurrentPreset name=\"Square 50\"");
    const auto setValue = [&text] (const std::string& id, const std::string& value)
    {
        const auto at = text.find ("<PARAM id=\"" + id + "\" value=\"");
        ASSERT_NE (at, std::string::npos) << id;
        // Adding 7 skips the characters of value=" so from points at the old value's first
        // character; everything up to its closing quote is replaced by value.
        const auto from = text.find ("value=\"", at) + 7;
        text.replace (from, text.find ('"', from) - from, value);
    };
    setValue ("dlEnabled", "1.0");
    setValue ("masterVolume", "0.5");
    setValue ("p1Duty", "2.0");

    // The params functions take the instance as an argument, so the calls below go to opened even
    // though the table came from the first instance.
    const auto* params = host.extension<vesk::clap::PluginParams> (plugin, vesk::clap::extParams);
    ASSERT_NE (params, nullptr);
    const auto* opened = host.createPlugin();
    ASSERT_NE (opened, nullptr);
    // The counts are taken after creating opened, so only rescans and dirty marks caused by the
    // load and what follows are compared.
    const auto rescans = host.rescans.size();
    const auto dirty = host.dirtyMarks;

    ASSERT_TRUE (load (opened, bytesOf (text)));
    // Twenty main-loop ticks, before and after the flush, let deferred main-thread work from the
    // load run, so late reports would also be caught.
    host.runTimers (opened, 20);
    vesk::test::ClapEventList in, out;
    // A flush with no input events gives the plug-in its chance to push parameter values into out;
    // it must push none.
    params->flush (opened, &in.input, &out.output);
    host.runTimers (opened, 20);

    EXPECT_EQ (out.paramValues().size(), 0u) << "values reported back after the load";
    EXPECT_EQ (host.rescans.size(), rescans);
    EXPECT_EQ (host.dirtyMarks, dirty);
    double delay = 0.0;
    params->getValue (opened, vesk::test::ClapPlayer::idFor ("dlEnabled"), &delay);
    EXPECT_EQ (delay, 1.0);
    EXPECT_EQ (textOf (saved (opened)), text);
    opened->destroy (opened);
    // Checked after destroy, so calls made while the instance is torn down are counted too.
    EXPECT_EQ (host.offMainThreadCalls(), std::vector<std::string>{});
}

#include <gtest/gtest.h>

#include "ClapMemoryStream.h"
#include "ClapTestHost.h"

#include <string>

using vesk::test::ClapMemoryStream;
using vesk::test::ClapTestHost;

namespace
{
// The state is the framework's binary XML: a magic number, the text's length, the text and a
// terminating zero.
std::string textOf (const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 9)
        return {};
    const auto length =
        (std::size_t)bytes[4] | (std::size_t)bytes[5] << 8 | (std::size_t)bytes[6] << 16 | (std::size_t)bytes[7] << 24;
    return std::string (bytes.begin() + 8, bytes.begin() + 8 + (std::ptrdiff_t)std::min (length, bytes.size() - 8));
}

std::vector<std::uint8_t> bytesOf (const std::string& text)
{
    std::vector<std::uint8_t> bytes{0x56, 0x43, 0x32, 0x21};
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((std::uint8_t) (text.size() >> shift));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

void replace (std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    ASSERT_NE (at, std::string::npos) << from;
    text.replace (at, from.size(), to);
}
} // namespace

TEST (ClapState, RoundTripKeepsStepsSamplesRoutingAndCurrentPreset)
{
    ClapTestHost host;
    ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
    const auto* first = host.createPlugin();
    ASSERT_NE (first, nullptr);
    const auto* state = host.extension<vesk::clap::PluginState> (first, vesk::clap::extState);
    ASSERT_NE (state, nullptr);

    ClapMemoryStream saved;
    ASSERT_TRUE (state->save (first, &saved.output));
    auto text = textOf (saved.data);
    ASSERT_NE (text.find ("<MidiRoutingDefault v0=\"1\""), std::string::npos) << text;
    ASSERT_NE (text.find ("<CurrentPreset name=\"Init\""), std::string::npos);

    // A routing default, another current preset, a user sample and step data, as a project made
    // with the editor would hold them.
    const std::string steps = "<StepSeq ch=\"2\" numVol=\"2\" numPitch=\"1\" numDuty=\"0\" volLoop=\"1\" "
                              "pitchLoop=\"0\" dutyLoop=\"0\" vol=\"15,3\" pitch=\"-7\"/>";
    const std::string sample = "<UserDpcmSample name=\"Clap\" data=\"VaoP\"/>";
    replace (text, "<MidiRoutingDefault v0=\"1\"", "<MidiRoutingDefault v0=\"5\"");
    replace (text, "<CurrentPreset name=\"Init\"", "<CurrentPreset name=\"Acid Riff\"");
    replace (text, "</Parameters>", sample + steps + "</Parameters>");

    const auto* second = host.createPlugin();
    ASSERT_NE (second, nullptr);
    ClapMemoryStream edited;
    edited.data = bytesOf (text);
    ASSERT_TRUE (state->load (second, &edited.input));

    ClapMemoryStream again;
    ASSERT_TRUE (state->save (second, &again.output));
    EXPECT_EQ (textOf (again.data), text);

    first->destroy (first);
    second->destroy (second);
    host.unload();
}

TEST (ClapState, ADeeplyNestedStateLeavesTheSoundAsItWas)
{
    ClapTestHost host;
    ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
    const auto* plugin = host.createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto* state = host.extension<vesk::clap::PluginState> (plugin, vesk::clap::extState);
    ASSERT_NE (state, nullptr);

    ClapMemoryStream before;
    ASSERT_TRUE (state->save (plugin, &before.output));

    // About 190 KB of elements nested 27,000 deep.
    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>";
    for (int i = 0; i < 27000; ++i)
        nested += "<a>";
    for (int i = 0; i < 27000; ++i)
        nested += "</a>";
    nested += "</Parameters>";
    ClapMemoryStream hostile;
    hostile.data = bytesOf (nested);
    state->load (plugin, &hostile.input);

    ClapMemoryStream after;
    ASSERT_TRUE (state->save (plugin, &after.output));
    EXPECT_EQ (textOf (after.data), textOf (before.data));

    plugin->destroy (plugin);
    host.unload();
}

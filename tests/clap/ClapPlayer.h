#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ClapEventList.h"
#include "ClapTestHost.h"

namespace vesk::test
{
// Plays the built Brennik.clap through our test host: parameters by their id strings (plain
// values), notes and controllers at the start of the next block, a host tempo, stereo output.
class ClapPlayer
{
public:
    ClapPlayer (double sampleRate, std::uint32_t blockSize, ClapTestHost::MainLoop hostMainLoop = {});
    ~ClapPlayer();

    bool ready() const { return plugin != nullptr; }

    // The CLAP id of a parameter id string.
    static clap::Id idFor (const char* parameterId);

    void set (const char* parameterId, double plainValue);
    double get (const char* parameterId) const;
    void noteOn (int key, double velocity = 110.0 / 127.0);
    void noteOff (int key);
    void controller (int number, int value);

    // Renders whole blocks for about the given time; returns the left channel (right in lastRight).
    std::vector<float> render (double seconds);
    // The plug-in's preset-load extension, as a host's preset browser calls it.
    bool loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey);
    const ClapTestHost& testHost() const { return host; }
    const clap::Plugin* clapPlugin() const { return plugin; }

    void reactivate();
    void hostReset() { plugin->reset (plugin); }

    // Turns of the host's main loop, where the plug-in handles its queued messages.
    void idle (int turns = 20) { host.runTimers (plugin, turns); }

    double tempo = 120.0;
    // When set, the parameter values the plug-in reports from a block go back into it with the
    // next block, as hosts that keep their own copy of each value do.
    bool writeBackReportedValues = false;
    std::vector<float> lastRight;
    // The parameter value events the plug-in reported from the blocks rendered so far.
    std::size_t reportedValueEvents = 0;
    std::string error;

private:
    ClapTestHost host;
    const clap::Plugin* plugin = nullptr;
    const clap::PluginParams* params = nullptr;
    double rate;
    std::uint32_t block;
    ClapEventList in, out;
};
} // namespace vesk::test

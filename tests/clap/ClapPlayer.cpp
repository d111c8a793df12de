/*
 * Drives the built plug-in through the test host. The constructor loads the library, creates an
 * instance and activates it with the given rate and block size; if any step fails it sets error
 * and leaves plugin null, so ready() is false. set, noteOn, noteOff and controller queue events
 * that render passes to the plug-in with its next block. After each block render clears those
 * inputs, counts the value events the plug-in reported and can feed them back as the next block's
 * input. The destructor stops, deactivates and destroys the instance before unloading.
 */
#include "ClapPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace vesk::test
{
ClapPlayer::ClapPlayer (double sampleRate, std::uint32_t blockSize, ClapTestHost::MainLoop hostMainLoop)
    : host (hostMainLoop)
    , rate (sampleRate)
    , block (blockSize)
{
    if (!host.load (BRENNIK_CLAP_PATH))
    {
        error = host.error;
        return;
    }
    plugin = host.createPlugin();
    if (plugin == nullptr)
    {
        error = "no plug-in";
        return;
    }
    params = host.extension<clap::PluginParams> (plugin, clap::extParams);
    // An instance without the params extension is of no use to set and get, so it is dropped like
    // one that failed to activate or start; the checks short-circuit in this order.
    if (params == nullptr || !plugin->activate (plugin, rate, 1, block) || !plugin->startProcessing (plugin))
    {
        error = "the plug-in did not start";
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

ClapPlayer::~ClapPlayer()
{
    if (plugin != nullptr)
    {
        plugin->stopProcessing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }
    // Reached even when the constructor returned early.
    host.unload();
}

bool ClapPlayer::loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey)
{
    const auto* load = host.extension<clap::PluginPresetLoad> (plugin, clap::extPresetLoad);
    if (load == nullptr)
    {
        ADD_FAILURE() << "no preset-load extension";
        return false;
    }
    return load->fromLocation (plugin, locationKind, location, loadKey);
}

// Needs a ready player; processing is stopped and the plug-in deactivated before it is activated
// again with the same rate and block size.
void ClapPlayer::reactivate()
{
    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
    if (!plugin->activate (plugin, rate, 1, block) || !plugin->startProcessing (plugin))
        ADD_FAILURE() << "the plug-in did not start again";
}

clap::Id ClapPlayer::idFor (const char* parameterId)
{
    // The framework's 31-bit string hash, which both deliverables use as the parameter's id.
    std::uint32_t hash = 0;
    // For example "ab" gives 31 * 97 + 98 = 3105; the final mask then clears the top bit.
    for (auto* p = parameterId; *p != 0; ++p)
        hash = 31u * hash + (std::uint8_t)*p;
    return hash & 0x7fffffffu;
}

void ClapPlayer::set (const char* parameterId, double plainValue)
{
    // Stepped parameters take plain values; continuous ones their normalised value, which the
    // plug-in's own text conversion gives for a plain number.
    const auto id = idFor (parameterId);
    double value = plainValue;
    // Scans every parameter for the id; only a continuous match converts the plain number through
    // textToValue, otherwise value stays plain. The event is queued at time 0 of the next rendered
    // block.
    for (std::uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap::ParamInfo info{};
        if (params->getInfo (plugin, i, &info) && info.id == id && (info.flags & clap::paramIsStepped) == 0)
            params->textToValue (plugin, id, std::to_string (plainValue).c_str(), &value);
    }
    in.addParam (0, id, value);
}

double ClapPlayer::get (const char* parameterId) const
{
    // Plain for stepped parameters; for continuous ones the normalised value, read back as text.
    const auto id = idFor (parameterId);
    double value = NAN;
    // For a continuous match the stored value is formatted as text and parsed back with atof; with
    // no match, or a failed conversion, the stored value (or NAN) is returned as it is.
    params->getValue (plugin, id, &value);
    for (std::uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap::ParamInfo info{};
        char text[64]{};
        if (params->getInfo (plugin, i, &info) && info.id == id && (info.flags & clap::paramIsStepped) == 0 &&
            params->valueToText (plugin, id, value, text, sizeof (text)))
            return std::atof (text);
    }
    return value;
}

void ClapPlayer::noteOn (int key, double velocity)
{
    in.addNote (clap::eventNoteOn, 0, 0, key, velocity);
}
void ClapPlayer::noteOff (int key)
{
    in.addNote (clap::eventNoteOff, 0, 0, key, 0.0);
}

void ClapPlayer::controller (int number, int value)
{
    // 0xb0 is the MIDI control-change status byte for the first channel.
    in.addMidi (0, 0xb0, (std::uint8_t)number, (std::uint8_t)value);
}

std::vector<float> ClapPlayer::render (double seconds)
{
    // Rounds up to whole blocks: at 48000 Hz with 480-frame blocks, 0.3 s gives 30 blocks and
    // 0.301 s gives 31, so the result's length is a multiple of the block size.
    const int blocks = (int)std::ceil (seconds * rate / block);
    std::vector<float> left (block), right (block), allLeft;
    float* channels[2] = {left.data(), right.data()};
    clap::AudioBuffer output{};
    output.data32 = channels;
    output.channelCount = 2;

    clap::EventTransport transport{};
    // One transport event is reused for every block; tempo is read again each block, so a change
    // between render calls takes effect at the next block.
    transport.header = {sizeof (transport), 0, clap::coreEventSpaceId, clap::eventTransport, 0};
    transport.flags = clap::transportHasTempo | clap::transportIsPlaying;

    lastRight.clear();
    for (int b = 0; b < blocks; ++b)
    {
        transport.tempo = tempo;
        clap::Process process{};
        // A steadyTime of -1 tells the plug-in that the host has no steady sample counter.
        process.steadyTime = -1;
        process.framesCount = block;
        process.transport = &transport;
        process.audioOutputs = &output;
        process.audioOutputsCount = 1;
        process.inEvents = &in.input;
        process.outEvents = &out.output;
        plugin->process (plugin, &process);
        // Inputs are cleared after each block, so events queued before render reach only its first
        // block; values written back are queued after the clear and so arrive with the next block,
        // even in a later render call.
        in.clear();
        reportedValueEvents += out.paramValues().size();
        if (writeBackReportedValues)
            for (const auto& [id, value] : out.paramValues())
                in.addParam (0, id, value);
        out.clear();
        // The two block buffers are reused for every block, so their contents are copied out
        // before the next process call overwrites them.
        allLeft.insert (allLeft.end(), left.begin(), left.end());
        lastRight.insert (lastRight.end(), right.begin(), right.end());
    }
    return allLeft;
}
} // namespace vesk::test

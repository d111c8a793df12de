#pragma once

#include "RecordingVst3Host.h"
#include "Vst3TestHost.h"

#include "HostedEditor.h"
#include "support/ParameterTreeHost.h"
#include "support/TryLockPause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

// What a test of RecordingVst3Host compares: the state the plug-in saves, the edit controller's values and the host's
// own copy of them, and the calls the plug-in made into the host.
namespace vst3test::checks
{
using Steinberg::Vst::ParamID;

// Normalized values closer than this are the same.
constexpr double sameValue = 1.0e-4;

inline testsupport::ParameterTreeHost& ranges()
{
    static testsupport::ParameterTreeHost tree;
    return tree;
}

inline ParamID vst3Id (const juce::String& parameterId)
{
    return (ParamID)vst3IdFor (parameterId).getLargeIntValue();
}

// Brennik's own part of the component's state, which the wrapper's private data follows.
inline std::unique_ptr<juce::XmlElement> pluginState (RecordingVst3Host& host)
{
    const auto bytes = host.componentState();
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)bytes.getSize());
}

// Every parameter's normalized value in a saved state, by our id.
inline std::map<juce::String, double> valuesIn (const juce::XmlElement& state)
{
    std::map<juce::String, double> values;
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (auto* own = ranges().apvts.getParameter (id))
            values[id] = own->convertTo0to1 ((float)param->getDoubleAttribute ("value"));
    }
    return values;
}

inline juce::String presetNameIn (const juce::XmlElement& state)
{
    const auto* current = state.getChildByName ("CurrentPreset");
    return current != nullptr ? current->getStringAttribute ("name") : juce::String();
}

inline juce::String currentPresetName (RecordingVst3Host& host)
{
    const auto state = pluginState (host);
    return state != nullptr ? presetNameIn (*state) : juce::String();
}

// Two values a host sets right around a pick, and the program's values with them.
constexpr double hostsVolume = 0.3, hostsReverb = 0.6;

inline std::map<juce::String, double> withTheHostsTwo (std::map<juce::String, double> values)
{
    values["masterVolume"] = hostsVolume;
    values["rvMix"] = hostsReverb;
    return values;
}

// Whether a program's values are far enough from the host's two to tell which the plug-in keeps.
inline ::testing::AssertionResult unlikeTheHostsTwo (const std::map<juce::String, double>& program)
{
    if (program.count ("masterVolume") == 0 || program.count ("rvMix") == 0)
        return ::testing::AssertionFailure() << "the program's values are not known";
    if (std::abs (program.at ("masterVolume") - hostsVolume) < 0.01 ||
        std::abs (program.at ("rvMix") - hostsReverb) < 0.01)
        return ::testing::AssertionFailure() << "the program holds one of the host's two values already";
    return ::testing::AssertionSuccess();
}

// A parameter's normalized value as the plug-in saves it, -1 when it saves none.
inline double savedValue (RecordingVst3Host& host, const juce::String& id)
{
    const auto state = pluginState (host);
    if (state == nullptr)
        return -1.0;
    const auto values = valuesIn (*state);
    const auto found = values.find (id);
    return found != values.end() ? found->second : -1.0;
}

// The values a program sets, as a host of the SDK's own kind that picked nothing else sees them saved.
inline std::map<juce::String, double> valuesOfProgram (const juce::String& program)
{
    RecordingVst3Host reference;
    if (!reference.isOpen())
        return {};
    reference.setParameter (reference.programParameter(), reference.programValue (program));
    const auto state = pluginState (reference);
    return state != nullptr ? valuesIn (*state) : std::map<juce::String, double>{};
}

// The parameters where what `read` gives differs from the state the plug-in saves, one line each; with the Program
// parameter where `program` gives a value, compared with the program the state names.
template <typename Read, typename Program>
juce::StringArray valuesThatDifferFrom (const juce::XmlElement& state, RecordingVst3Host& host, const char* what,
                                        Read&& read, Program&& program)
{
    juce::StringArray wrong;
    const auto values = valuesIn (state);
    if (values.size() != (size_t)ranges().getParameters().size())
        wrong.add ("the plug-in saves " + juce::String ((int)values.size()) + " values");
    for (const auto& [id, value] : values)
        if (const auto got = read (vst3Id (id)); std::abs (got - value) > sameValue)
            wrong.add (id + ": " + what + " " + juce::String (got, 6) + ", plug-in " + juce::String (value, 6));
    const auto name = presetNameIn (state);
    if (const auto got = program(); got >= 0.0 && std::abs (got - host.programValue (name)) > 1.0e-6)
        wrong.add (juce::String ("Program: ") + what + " " + juce::String (got, 6) + ", plug-in \"" + name + "\" (" +
                   juce::String (host.programValue (name), 6) + ")");
    return wrong;
}

// The values the host's own copy holds differently from the state the plug-in saves, one line each; with the Program
// parameter where the host keeps a copy of it (Ardour keeps none).
enum class HostCopyOfTheProgram
{
    compared,
    none
};

inline juce::StringArray valuesTheHostHoldsWrong (RecordingVst3Host& host,
                                                  HostCopyOfTheProgram program = HostCopyOfTheProgram::compared)
{
    const auto state = pluginState (host);
    if (state == nullptr)
        return {"no state"};
    return valuesThatDifferFrom (
        *state, host, "host", [&] (ParamID id) { return host.heldValue (id); },
        [&] { return program == HostCopyOfTheProgram::compared ? host.heldValue (host.programParameter()) : -1.0; });
}

// The values the edit controller gives (Program included) that differ from the state the plug-in saves, one line each.
// Read right after that save, a call of the host's, by default: what a host that reads the controller back to save it
// finds there. Or read before the save, as they were when the host's last call returned.
enum class ReadTheController
{
    afterTheSave,
    beforeTheSave
};

inline juce::StringArray valuesTheControllerHoldsWrong (RecordingVst3Host& host,
                                                        ReadTheController when = ReadTheController::afterTheSave)
{
    std::map<ParamID, double> read;
    const auto readAll = [&]
    {
        for (const auto& info : host.parameterInfos())
            read[info.id] = host.controllerValue (info.id);
    };
    if (when == ReadTheController::beforeTheSave)
        readAll();
    const auto state = pluginState (host);
    if (state == nullptr)
        return {"no state"};
    if (when == ReadTheController::afterTheSave)
        readAll();
    const auto valueOf = [&] (ParamID id)
    {
        const auto found = read.find (id);
        return found != read.end() ? found->second : -1.0;
    };
    return valuesThatDifferFrom (*state, host, "controller", valueOf,
                                 [&] { return valueOf (host.programParameter()); });
}

// The values of a state that differ from the expected ones, one line each.
inline juce::StringArray valuesNotAsExpected (const juce::XmlElement& state,
                                              const std::map<juce::String, double>& expected)
{
    juce::StringArray wrong;
    const auto values = valuesIn (state);
    for (const auto& [id, value] : expected)
    {
        const auto found = values.find (id);
        if (found == values.end())
            wrong.add (id + ": not saved");
        else if (std::abs (found->second - value) > sameValue)
            wrong.add (id + ": " + juce::String (found->second, 6) + ", expected " + juce::String (value, 6));
    }
    return wrong;
}

inline juce::String firstLines (const juce::StringArray& lines)
{
    constexpr int shown = 12;
    auto text = lines.joinIntoString ("\n", 0, shown);
    if (lines.size() > shown)
        text << "\n... and " << (lines.size() - shown) << " more";
    return text;
}

inline juce::String nameOf (ParamID id, const RecordingVst3Host& host)
{
    if (id == host.programParameter())
        return "Program";
    for (auto* p : ranges().getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            withId != nullptr && vst3Id (withId->paramID) == id)
            return withId->paramID;
    return "parameter " + juce::String (id);
}

inline juce::String describe (const RecordingComponentHandler::Call& call, const RecordingVst3Host& host)
{
    auto text = juce::String (call.function);
    if (call.function == "restartComponent")
        text << " flags " << juce::String::toHexString ((int)call.value);
    else if (call.function != "setDirty" && call.id != 0)
        text << " " << nameOf (call.id, host);
    if (call.function == "performEdit")
        text << " " << juce::String (call.value, 4);
    return text << " on thread \"" << call.thread << "\"";
}

// The calls the plug-in made into the host from the index `first` on that match, one line each.
template <typename Matches>
juce::StringArray callsWhere (const RecordingVst3Host& host, size_t first, Matches&& matches)
{
    juce::StringArray lines;
    const auto calls = host.calls();
    for (size_t i = first; i < calls.size(); ++i)
        if (matches (calls[i]))
            lines.add (describe (calls[i], host));
    return lines;
}

// One block on the host's audio thread, held at its first try of a lock that never waits (an audio thread telling the
// framework's listeners) while `meanwhile` runs on this thread, as a loaded machine may hold it there. Whether it was
// held (a block that tries no such lock renders through before `meanwhile`).
inline bool renderHeldAtItsFirstTry (RecordingVst3Host& host, const std::function<void()>& meanwhile)
{
    testsupport::TryLockPause::arm (RecordingVst3Host::audioThreadName);
    std::atomic<bool> rendered{false};
    std::thread block (
        [&]
        {
            host.renderBlock();
            rendered = true;
        });
    hosted::waitFor ([&] { return testsupport::TryLockPause::holds() || rendered.load(); }, [] {});
    const bool held = testsupport::TryLockPause::holds();
    meanwhile();
    testsupport::TryLockPause::release();
    block.join();
    return held;
}

// The state the plug-in saves holds `expected` and names `program`; the host's copy and the edit controller (read
// after that save) hold what it saves.
inline void expectEveryoneHolding (RecordingVst3Host& host, const juce::String& program,
                                   const std::map<juce::String, double>& expected,
                                   HostCopyOfTheProgram hostsProgram = HostCopyOfTheProgram::compared)
{
    const auto state = pluginState (host);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (presetNameIn (*state), program);
    auto wrong = valuesNotAsExpected (*state, expected);
    EXPECT_TRUE (wrong.isEmpty()) << "the plug-in: " << wrong.size() << " values differ:\n" << firstLines (wrong);
    wrong = valuesTheHostHoldsWrong (host, hostsProgram);
    EXPECT_TRUE (wrong.isEmpty()) << "the host's copy: " << wrong.size() << " values differ:\n" << firstLines (wrong);
    wrong = valuesTheControllerHoldsWrong (host);
    EXPECT_TRUE (wrong.isEmpty()) << "the controller: " << wrong.size() << " values differ:\n" << firstLines (wrong);
}
} // namespace vst3test::checks

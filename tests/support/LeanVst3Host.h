#pragma once

#include "vst3host/Vst3EventList.h"
#include "vst3host/Vst3ParameterChanges.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <string>
#include <vector>

namespace testsupport
{
// Brennik.vst3 loaded as a host loads it, on the SDK's interfaces alone: its halves made, connected, the controller
// given the component's state, processing, a note held. The thread that makes it is the host's UI thread; render runs
// a block on whichever thread calls it. Its handler takes every edit and request and does nothing with them.
class LeanVst3Host : private Steinberg::Vst::IHostApplication, private Steinberg::Vst::IComponentHandler
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    // The bundle at this path (its Contents/x86_64-linux/Brennik.so).
    explicit LeanVst3Host (const std::string& bundle);
    ~LeanVst3Host();

    bool isOpen() const { return ready; }

    // One block; with this value for the MIDI controller Expression (CC 11 on channel 1), mapped to Master Volume,
    // when it is not negative.
    void render (double expression = -1.0);
    // The changes the last block reported to the host.
    vst3test::Vst3ParameterChanges& reported() { return outputs; }

    Steinberg::Vst::IEditController& controller() { return *edit; }
    // The host ends the edit controller and makes another, as a new project may: disconnected both ways, terminated
    // and released, then the new one initialised, connected and handed the component's state. On the UI thread.
    bool remakeController();
    // The Program parameter's id, and its value for a program, by the program's index.
    Steinberg::Vst::ParamID programParameter() const { return program; }
    double programValue (int index);
    // The component's state as the host saves it.
    std::vector<char> state();

private:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override;
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    bool ready = false;
    bool makeController();

    // Asked of every controller the host makes, read by its audio thread.
    std::atomic<Steinberg::Vst::ParamID> expression{Steinberg::Vst::kNoParamId};
    Steinberg::Vst::ParamID program = Steinberg::Vst::kNoParamId;
    void* module = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* edit = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    vst3test::Vst3ParameterChanges changes, outputs;
    vst3test::Vst3EventList events;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    Steinberg::Vst::ProcessContext transport{};
};
} // namespace testsupport

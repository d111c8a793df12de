// The cost of an audio block of Brennik.vst3 as a host runs it: a plain block beside one in which a mapped MIDI
// controller (Expression, CC 11, on Master Volume) changes a value, which the block reports to the host. The second
// should cost about what the first does: the report follows the one value changed.
//
// The bundle is the build's own, or the one BRENNIK_BENCH_VST3 names (to measure another build the same way).
#include "vst3host/Vst3EventList.h"
#include "vst3host/Vst3ParameterChanges.h"

#include <benchmark/benchmark.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

template <typename Interface> Interface* ask (FUnknown* from, const TUID iid)
{
    Interface* found = nullptr;
    if (from == nullptr || from->queryInterface (iid, reinterpret_cast<void**> (&found)) != kResultOk)
        return nullptr;
    return found;
}

// The host as the plug-in sees it: a name, and a handler that takes every edit and request.
class BenchHost : public Vst::IHostApplication, public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "Brennik bench";
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar)text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Brennik.vst3 loaded, its halves connected and processing, a note held.
class Plugin
{
public:
    Plugin()
    {
        const char* bundle = std::getenv ("BRENNIK_BENCH_VST3");
        const std::string path = std::string (bundle != nullptr && *bundle != 0 ? bundle : BRENNIK_VST3_PATH) +
                                 "/Contents/x86_64-linux/Brennik.so";
        module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = module != nullptr ? reinterpret_cast<bool (*) (void*)> (::dlsym (module, "ModuleEntry")) : nullptr;
        auto getFactory = module != nullptr
                              ? reinterpret_cast<IPluginFactory*(PLUGIN_API*)()> (::dlsym (module, "GetPluginFactory"))
                              : nullptr;
        if (entry == nullptr || getFactory == nullptr || !entry (module) || (factory = getFactory()) == nullptr)
            return;
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        TUID controllerClass{};
        if (component == nullptr || component->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk ||
            component->getControllerClassId (controllerClass) != kResultOk ||
            factory->createInstance (controllerClass, Vst::IEditController_iid,
                                     reinterpret_cast<void**> (&controller)) != kResultOk ||
            controller->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
            return;
        controller->setComponentHandler (&host);
        componentPoint = ask<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = ask<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        processor = ask<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        if (auto* mapping = ask<Vst::IMidiMapping> (controller, Vst::IMidiMapping_iid))
        {
            mapping->getMidiControllerAssignment (0, 0, Vst::kCtrlExpression, expression);
            mapping->release();
        }

        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            return;
        processor->setProcessing (true);
        ready = true;

        Vst::Event note{};
        note.type = Vst::Event::kNoteOnEvent;
        note.noteOn = {0, 57, 0.0f, 0.8f, 0, -1};
        events.addEvent (note);
        render();
        events.clear();
    }

    ~Plugin()
    {
        if (processor != nullptr)
            processor->setProcessing (false);
        if (component != nullptr)
            component->setActive (false);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        for (FUnknown* each : {static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint),
                               static_cast<FUnknown*> (processor)})
            if (each != nullptr)
                each->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit")))
                exit();
            ::dlclose (module);
        }
    }

    // One block; with a value for the mapped controller when it is not negative.
    void render (double expressionValue = -1.0)
    {
        changes.clear();
        if (expressionValue >= 0.0 && expression != Vst::kNoParamId)
        {
            int32 index = 0;
            if (auto* queue = changes.addParameterData (expression, index))
                queue->addPoint (0, expressionValue, index);
        }
        outputs.clear();
        float* channels[] = {left.data(), right.data()};
        Vst::AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputs;
        data.inputEvents = &events;
        data.processContext = &transport;
        processor->process (data);
        transport.projectTimeSamples += blockSize;
    }

    bool ready = false;
    Vst::ParamID expression = Vst::kNoParamId;
    // The changes the last block reported to the host.
    vst3test::Vst3ParameterChanges outputs;

private:
    BenchHost host;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    vst3test::Vst3ParameterChanges changes;
    vst3test::Vst3EventList events;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    Vst::ProcessContext transport{Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid, sampleRate};
};

void BM_PlainBlock (benchmark::State& state)
{
    Plugin plugin;
    if (!plugin.ready)
    {
        state.SkipWithError ("Brennik.vst3 did not load");
        return;
    }
    for (auto _ : state)
        plugin.render();
}

void BM_BlockWithOneMappedController (benchmark::State& state)
{
    Plugin plugin;
    if (!plugin.ready || plugin.expression == Steinberg::Vst::kNoParamId)
    {
        state.SkipWithError ("Brennik.vst3 did not load, or maps no MIDI controller");
        return;
    }
    // Two values in turn, each one a step of Master Volume's own: every block changes it.
    long reported = 0;
    int turn = 0;
    for (auto _ : state)
    {
        plugin.render ((turn++ & 1) != 0 ? 64.0 / 128.0 : 96.0 / 128.0);
        reported += plugin.outputs.getParameterCount();
    }
    state.counters["reported per block"] = benchmark::Counter ((double)reported / (double)state.iterations());
}
} // namespace

BENCHMARK (BM_PlainBlock)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (BM_BlockWithOneMappedController)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

/*
 * Loads the plug-in's shared library by hand and drives it through the VST 3 SDK interfaces alone.
 * The constructor resolves ModuleEntry and GetPluginFactory, creates the first audio-effect class
 * as an IComponent and initialises it with this object as host context, and makeController builds,
 * connects and feeds the edit controller. Once processing is set up, ready is set and one block
 * carries a note-on, which is then cleared so later blocks leave the note held. The destructor
 * unwinds in reverse, each step guarded, so it is valid after any early return.
 */
#include "support/LeanVst3Host.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <cstring>
#include <dlfcn.h>

namespace testsupport
{
using namespace Steinberg;

namespace
{
// Returns the pointer only when the query reports kResultOk, otherwise null, also for a null from;
// a successful query adds a reference, which is why each pointer it returns is released later.
template <typename Interface> Interface* ask (FUnknown* from, const TUID iid)
{
    Interface* found = nullptr;
    if (from == nullptr || from->queryInterface (iid, reinterpret_cast<void**> (&found)) != kResultOk)
        return nullptr;
    return found;
}

// A stream over bytes in memory, for a state the host saves or hands over.
class MemoryStream : public IBStream
{
public:
    // Copies at most the bytes left after position and still reports kResultOk; a negative
    // numBytes counts as zero. Example: 10 bytes at position 8 with numBytes 4 gives n = 2 and
    // position 10.
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32)std::min<size_t> ((size_t)std::max (0, numBytes), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t)n);
        position += (size_t)n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    // Grows the buffer only when the write runs past its end, so writing after a seek back
    // overwrites in place and writing at the end appends.
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* from = static_cast<const char*> (buffer);
        if (position + (size_t)numBytes > bytes.size())
            bytes.resize (position + (size_t)numBytes);
        std::memcpy (bytes.data() + position, from, (size_t)numBytes);
        position += (size_t)numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end; the target is clamped into
        // 0..size, so size 10 with kIBSeekCur at 4 and pos 20 lands on 10.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64)position : (int64)bytes.size();
        position = (size_t)std::max<int64> (0, std::min<int64> ((int64)bytes.size(), base + pos));
        if (result != nullptr)
            *result = (int64)position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64)position;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting does nothing: each stream lives on the stack of the host method that uses
    // it, so a release from the plug-in never frees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<char> bytes;
    size_t position = 0;
};
} // namespace

// Every failure returns early with ready still false, leaving whatever was made to the destructor;
// isOpen reports the outcome.
LeanVst3Host::LeanVst3Host (const std::string& bundle)
{
    const auto library = bundle + "/Contents/x86_64-linux/Brennik.so";
    module = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = module != nullptr ? reinterpret_cast<bool (*) (void*)> (::dlsym (module, "ModuleEntry")) : nullptr;
    auto getFactory = module != nullptr
                          ? reinterpret_cast<IPluginFactory*(PLUGIN_API*)()> (::dlsym (module, "GetPluginFactory"))
                          : nullptr;
    if (entry == nullptr || getFactory == nullptr || !entry (module) || (factory = getFactory()) == nullptr)
        return;
    // Takes the first class in the audio-effect category; a failing createInstance just moves on
    // to the next class.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr)
        return;
    processor = ask<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    // The controller is made only after the component is initialised, since makeController asks it
    // for its controller class and its state.
    if (processor == nullptr || component->initialize (static_cast<Vst::IHostApplication*> (this)) != kResultOk ||
        !makeController())
        return;

    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
    // Realtime, 32-bit samples, 512-sample blocks at 48 kHz; render uses the same sample size and
    // block length.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        return;
    processor->setProcessing (true);
    transport.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    transport.sampleRate = sampleRate;
    transport.tempo = 120.0;
    ready = true;

    // One note-on at offset 0: channel 0, pitch 57, velocity 0.8, no note id. Clearing the list
    // after this block keeps it from being sent again on every later render.
    Vst::Event note{};
    note.type = Vst::Event::kNoteOnEvent;
    note.noteOn = {0, 57, 0.0f, 0.8f, 0, -1};
    events.addEvent (note);
    render();
    events.clear();
}

// Returns false at the first failure, leaving the partly made members to remakeController or the
// destructor.
bool LeanVst3Host::makeController()
{
    TUID controllerClass{};
    if (component->getControllerClassId (controllerClass) != kResultOk ||
        factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&edit)) !=
            kResultOk ||
        edit->initialize (static_cast<Vst::IHostApplication*> (this)) != kResultOk)
        return false;
    edit->setComponentHandler (static_cast<Vst::IComponentHandler*> (this));
    componentPoint = ask<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerPoint = ask<Vst::IConnectionPoint> (edit, Vst::IConnectionPoint_iid);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        return false;
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    MemoryStream saved;
    component->getState (&saved);
    // Rewinding lets setComponentState read the state from its start; without it the controller
    // would read nothing.
    saved.position = 0;
    edit->setComponentState (&saved);

    // mapped starts as kNoParamId, so a controller without an assignment for Expression stores no
    // mapping and render then sends none.
    if (auto* mapping = ask<Vst::IMidiMapping> (edit, Vst::IMidiMapping_iid))
    {
        Vst::ParamID mapped = Vst::kNoParamId;
        mapping->getMidiControllerAssignment (0, 0, Vst::kCtrlExpression, mapped);
        // Atomic because render may read it on another thread while remakeController asks a new
        // controller.
        expression.store (mapped);
        mapping->release();
    }
    // The last parameter flagged as program change wins; with none flagged, program keeps its
    // earlier value.
    for (int32 i = 0; i < edit->getParameterCount(); ++i)
        if (Vst::ParameterInfo info{};
            edit->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            program = info.id;
    return true;
}

// Reverses makeController: disconnect both ways, release both points, terminate and release the
// controller. Members are nulled before makeController so a failure there leaves nothing released
// twice by the destructor.
bool LeanVst3Host::remakeController()
{
    controllerPoint->disconnect (componentPoint);
    componentPoint->disconnect (controllerPoint);
    componentPoint->release();
    controllerPoint->release();
    edit->terminate();
    edit->release();
    edit = nullptr;
    componentPoint = controllerPoint = nullptr;
    return makeController();
}

double LeanVst3Host::programValue (int index)
{
    // The index is passed as the program parameter's plain value and scaled by the current
    // controller.
    return edit->plainParamToNormalized (program, index);
}

// Processing stops and the component deactivates before anything is disconnected or released;
// ModuleExit runs before dlclose unloads the code it belongs to.
LeanVst3Host::~LeanVst3Host()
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
    if (edit != nullptr)
    {
        edit->terminate();
        edit->release();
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

// Builds ProcessData afresh around member buffers, one stereo output bus into left and right;
// outputs is cleared first so reported() shows only this block. A negative expressionValue or no
// mapping sends no parameter change.
void LeanVst3Host::render (double expressionValue)
{
    changes.clear();
    if (const auto mapped = expression.load(); expressionValue >= 0.0 && mapped != Vst::kNoParamId)
    {
        int32 index = 0;
        if (auto* queue = changes.addParameterData (mapped, index))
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
    // Keeps the transport position continuous: after three blocks it reads 1536.
    transport.projectTimeSamples += blockSize;
}

std::vector<char> LeanVst3Host::state()
{
    MemoryStream saved;
    component->getState (&saved);
    return saved.bytes;
}

// Copies the text with its terminating zero into the UTF-16 buffer, one code unit per character.
tresult PLUGIN_API LeanVst3Host::getName (Vst::String128 name)
{
    const char text[] = "Brennik test host";
    for (size_t i = 0; i < sizeof (text); ++i)
        name[i] = (Vst::TChar)text[i];
    return kResultOk;
}

tresult PLUGIN_API LeanVst3Host::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

// Answers only as host application, also for FUnknown, or as component handler; every other
// interface gets a null object and kNoInterface.
tresult PLUGIN_API LeanVst3Host::queryInterface (const TUID iid, void** obj)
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
} // namespace testsupport

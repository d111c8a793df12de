/*
 * Loads a VST3 plug-in module into the test process and drives it as a host would, recording the
 * calls the plug-in makes into the component handler and keeping the host's own copy of every
 * parameter value in `held`. load opens the shared object, makes the component and edit controller
 * through the factory, connects them, finds the program-change parameter, reads every value and
 * starts processing. Values the test sets go to the controller and to the `toProcessor` queue.
 * renderOnThisThread drains that queue into one process call on a thread marked as an audio thread
 * and routes the processor's output changes by the Options. pump then hands them to the
 * controller, runs the frame's due work and lets the rendering thread advance. The `queues` mutex
 * guards `held` and every queue shared between threads, and close undoes load in reverse order.
 */
#include "RecordingVst3Host.h"

#include "HostedEditor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

namespace vst3test
{
using namespace Steinberg;

namespace
{
// Set on the host's audio threads.
thread_local bool rendersBlocks = false;

// Returns an empty pointer when `from` is null or lacks the interface; the reference
// queryInterface added is adopted by owned, not added again.
template <typename Interface, typename From> IPtr<Interface> ask (From* from)
{
    Interface* found = nullptr;
    if (from == nullptr || from->queryInterface (Interface::iid, reinterpret_cast<void**> (&found)) != kResultOk)
        return {};
    return owned (found);
}

// The SDK's host application under a name of the test's choosing.
class NamedHostApplication : public Vst::HostApplication
{
public:
    explicit NamedHostApplication (const std::string& n)
        : name (juce::String::fromUTF8 (n.c_str()))
    {
    }

    tresult PLUGIN_API getName (Vst::String128 text) override
    {
        // The limit is in bytes: 128 UTF-16 units take 256 bytes, so a longer name is cut to fit
        // with its terminator.
        name.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text), sizeof (Vst::String128));
        return kResultOk;
    }

private:
    juce::String name;
};

// A stream whose storage is made up front, so that writing to it allocates nothing.
class StreamMadeUpFront : public IBStream
{
public:
    // All storage is allocated here; a write that would pass the capacity fails instead of growing
    // the buffer.
    explicit StreamMadeUpFront (size_t capacity)
        : bytes (capacity)
    {
    }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        // Reading always fails with zero bytes read, since only getState writes to this stream.
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Space left is size minus position, and seek never puts position past size, so the
        // subtraction cannot wrap. With capacity 16 and position 10, a write of 7 bytes fails and
        // writes nothing.
        if (numBytes < 0 || (size_t)numBytes > bytes.size() - position)
            return kResultFalse;
        std::memcpy (bytes.data() + position, buffer, (size_t)numBytes);
        position += (size_t)numBytes;
        // Length is the furthest byte ever written, so seeking back and overwriting does not
        // shrink it; kIBSeekEnd counts from here.
        length = std::max (length, position);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end: with length 100, seek (-10, end)
        // lands on 90.
        const auto from = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64)position : (int64)length;
        if (from + pos < 0 || (size_t)(from + pos) > bytes.size())
            return kResultFalse;
        position = (size_t)(from + pos);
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

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        // Only IBStream and FUnknown are answered, each with this object.
        if (FUnknownPrivate::iidEqual (wanted, IBStream::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The caller owns the stream.
    uint32 PLUGIN_API addRef() override { return 1; }
    // Counting nothing is sound only while the stream outlives every use, as the local in saveCost
    // does.
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> bytes;
    size_t position = 0, length = 0;
};

// A host application object as a host written in C makes one: a structure whose first word points to its table of
// functions, which VST3's interface lays out as C++ lays out a class's. Nothing of C++ is there: what lies before the
// table here is no type information, but a word that points to zeros.
struct HostApplicationInC
{
    // The plug-in calls these entries by slot, so their order must stay FUnknown's three followed
    // by getName and createInstance, each taking the object as its first argument.
    struct Table
    {
        tresult (*queryInterface) (HostApplicationInC*, const TUID, void**);
        uint32 (*addRef) (HostApplicationInC*);
        uint32 (*release) (HostApplicationInC*);
        tresult (*getName) (HostApplicationInC*, Vst::String128);
        tresult (*createInstance) (HostApplicationInC*, TUID, TUID, void**);
    };
    // Placing `before` directly ahead of `table` puts that word at the slot just before the
    // table's first entry.
    struct Laid
    {
        const void* before;
        Table table;
    };
    static const Laid laid;

    // Must remain the first member: the plug-in reads the object's first word as its table
    // pointer.
    const Table* table = &laid.table;
    // The SDK host object that getName and createInstance forward to.
    Vst::IHostApplication* inner = nullptr;
    // Starts at 1 for the pointer make hands back.
    std::atomic<uint32> references{1};

    static HostApplicationInC* make (Vst::IHostApplication* hostsOwn)
    {
        auto* made = new HostApplicationInC();
        made->inner = hostsOwn;
        // The reference taken here is given up in release when the count reaches zero.
        hostsOwn->addRef();
        return made;
    }
};

// Four zero words that `before` points to.
const std::uint64_t zeros[4] = {};
const HostApplicationInC::Laid HostApplicationInC::laid{
    zeros,
    {[] (HostApplicationInC* self, const TUID iid, void** obj) -> tresult
     {
         // Only IHostApplication and FUnknown are answered, each with this object and one more
         // reference; other interfaces are not passed on to `inner`.
         if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid) ||
             FUnknownPrivate::iidEqual (iid, FUnknown_iid))
         {
             *obj = self;
             ++self->references;
             return kResultOk;
         }
         *obj = nullptr;
         return kNoInterface;
     },
     [] (HostApplicationInC* self) -> uint32 { return ++self->references; },
     [] (HostApplicationInC* self) -> uint32
     {
         // Atomic decrement; the caller that takes the count to zero releases `inner` and frees
         // the object.
         const auto left = --self->references;
         if (left == 0)
         {
             self->inner->release();
             delete self;
         }
         return left;
     },
     [] (HostApplicationInC* self, Vst::String128 name) -> tresult { return self->inner->getName (name); },
     [] (HostApplicationInC* self, TUID cid, TUID iid, void** obj) -> tresult
     { return self->inner->createInstance (cid, iid, obj); }}};

// Picks the object the plug-in is initialized with. `standIn` receives the handle of any library
// loaded here, and an empty result means that library or its symbol was missing.
IPtr<Vst::IHostApplication> makeHostContext (const RecordingVst3Host::Options& options, FUnknown* handler,
                                             void*& standIn)
{
    // The SDK's host application, named only when the options give a name.
    IPtr<Vst::IHostApplication> inner =
        owned (options.name.empty() ? new Vst::HostApplication() : new NamedHostApplication (options.name));
    if (options.hostObjectInC)
        return owned (reinterpret_cast<Vst::IHostApplication*> (HostApplicationInC::make (inner.get())));
    // The first of the three options that is set picks the library, tested in this order.
    const char* library = options.builtFromArdour        ? BRENNIK_ARDOUR_STANDIN
                          : options.qtractorsHostObject  ? BRENNIK_QTRACTOR_STANDIN
                          : options.handsOverLikeJuce701 ? BRENNIK_CARLA_STANDIN
                                                         : nullptr;
    // With none of them set, the plug-in gets the SDK object itself.
    if (library == nullptr)
        return inner;

    // Left loaded: the plug-in may hold the host's object until the process ends.
    standIn = ::dlopen (library, RTLD_NOW | RTLD_LOCAL);
    using Make = Vst::IHostApplication* (*)(Vst::IHostApplication*, FUnknown*);
    auto make = standIn != nullptr ? reinterpret_cast<Make> (::dlsym (standIn, "brennikHostStandIn")) : nullptr;
    // The returned object is taken as coming with one reference. Only handsOverLikeJuce701 mode
    // passes the component handler on.
    return make != nullptr ? owned (make (inner.get(), options.handsOverLikeJuce701 ? handler : nullptr))
                           : IPtr<Vst::IHostApplication>();
}
} // namespace

// Each channel buffer holds one block. The reservations keep the audio thread's pushes from
// allocating until a queue exceeds its size, which matters when measureNextBlock counts
// allocations. The host context is made first because load initializes the component and
// controller with it.
RecordingVst3Host::RecordingVst3Host (Options options)
    : settings (options)
    , handler ([this] (const RecordingComponentHandler::Call& call) { handle (call); })
    , left ((size_t)blockSize)
    , right ((size_t)blockSize)
{
    toProcessor.reserve (4096);
    fromProcessor.reserve (4096);
    toControllerOnAudioThread.reserve (64);
    reportedToHandBack.reserve (4096);
    eventsToProcessor.reserve (512);
    hostContext = makeHostContext (options, static_cast<Vst::IComponentHandler*> (&handler), standIn);
    // On any failure close undoes whatever load had done, and `problem` says which step failed.
    if (!load())
        close();
}

RecordingVst3Host::~RecordingVst3Host()
{
    close();
}

bool RecordingVst3Host::load()
{
    if (hostContext == nullptr)
    {
        // Happens only when makeHostContext chose a library and loading it or finding its symbol
        // failed; dlerror is read only in the first case.
        problem = std::string ("no stand-in of the host's shared object: ") + (standIn == nullptr ? ::dlerror() : "");
        return false;
    }
    const auto library = juce::File (BRENNIK_VST3_PATH).getChildFile ("Contents/x86_64-linux/Brennik.so");
    module = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        problem = std::string ("dlopen: ") + ::dlerror();
        return false;
    }
    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory*(PLUGIN_API*)();
    // ModuleEntry must succeed before the factory is asked for.
    auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (::dlsym (module, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || !entry (module))
    {
        problem = "no ModuleEntry or GetPluginFactory, or ModuleEntry failed";
        return false;
    }
    factory = owned (getFactory());
    if (factory == nullptr)
    {
        problem = "no factory";
        return false;
    }

    // Takes the first class in the audio-module category that makes an IComponent; the loop ends
    // once one does.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo (i, &info) != kResultOk || std::string (info.category) != kVstAudioEffectClass)
            continue;
        Vst::IComponent* made = nullptr;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&made)) == kResultOk)
            component = owned (made);
    }
    if (component == nullptr || component->initialize (hostContext) != kResultOk)
    {
        problem = "the audio module class made no component, or it did not initialize";
        return false;
    }
    // May be null; makeController reports that, since load and remakeController both pass through
    // it.
    processor = ask<Vst::IAudioProcessor> (component.get());

    if (!makeController())
        return false;
    connectController();

    // If several parameters carry the program-change flag, the last one listed wins.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            programId = info.id;
    }
    // Fills the host's copy before any block renders or any edit arrives.
    readAllValues();

    // The output audio bus and the event input bus are activated before setActive, as the setup
    // requires.
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
    {
        problem = "setupProcessing or setActive failed";
        return false;
    }
    // `active` and `processing` record each step that succeeded, so deactivate undoes only those.
    active = true;
    processor->setProcessing (true);
    processing = true;

    // Playing only when the options ask; tempo is always flagged as valid, at 120.
    transport.state =
        (settings.transportPlaying ? Vst::ProcessContext::kPlaying : 0u) | Vst::ProcessContext::kTempoValid;
    transport.sampleRate = sampleRate;
    transport.tempo = 120.0;
    return true;
}

// Component's controller class, created and initialized, plus both connection points; every
// failure leaves its reason in `problem`.
bool RecordingVst3Host::makeController()
{
    TUID controllerClass{};
    Vst::IEditController* made = nullptr;
    if (component->getControllerClassId (controllerClass) != kResultOk ||
        factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&made)) !=
            kResultOk ||
        made == nullptr)
    {
        problem = "no edit controller";
        return false;
    }
    controller = owned (made);
    if (controller->initialize (hostContext) != kResultOk || processor == nullptr)
    {
        problem = "the controller did not initialize, or the component has no processor";
        return false;
    }
    componentPoint = ask<Vst::IConnectionPoint> (component.get());
    controllerPoint = ask<Vst::IConnectionPoint> (controller.get());
    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        problem = "no connection points";
        return false;
    }
    return true;
}

// The handler comes first (or last, as the SDK's own host does it), the two halves meet, and the controller learns
// the component's state.
void RecordingVst3Host::connectController()
{
    // The handler is given before connecting, or after it when handlerAfterConnecting is set.
    if (!settings.handlerAfterConnecting)
        controller->setComponentHandler (&handler);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    if (settings.handlerAfterConnecting)
        controller->setComponentHandler (&handler);
    // componentState brackets this save with the handler's saveBegins and saveEnds like any other
    // save; the stream is rewound so the controller reads from its start.
    const auto state = componentState();
    IPtr<MemoryStream> stream = owned (new MemoryStream());
    stream->write (const_cast<void*> (state.getData()), (int32)state.getSize(), nullptr);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (stream);
}

// Only the controller is torn down and rebuilt; the component and its processing stay as they are.
bool RecordingVst3Host::remakeController()
{
    controllerPoint->disconnect (componentPoint);
    componentPoint->disconnect (controllerPoint);
    controller->terminate();
    componentPoint = nullptr;
    controllerPoint = nullptr;
    controller = nullptr;
    if (!makeController())
        return false;
    connectController();
    // The new controller's values replace the host's copy.
    readAllValues();
    return true;
}

// Overwrites the host's copy with every parameter's controller value, program included. The lock
// is held only around each write, never across a call into the controller.
void RecordingVst3Host::readAllValues()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) == kResultOk)
        {
            const auto value = controller->getParamNormalized (info.id);
            const std::lock_guard<std::mutex> guard (queues);
            held[info.id] = value;
        }
    }
}

// After a restore, each parameter whose controller value differs from the host's copy, or is
// absent from it, is copied and queued for the processor. Program and "MIDI CC " parameters are
// skipped. With held 0.5 and the controller at 0.7, held becomes 0.7 and (id, 0.7) is queued; the
// comparison is exact.
void RecordingVst3Host::takeValuesTheCopyMisses()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) != kResultOk ||
            (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0 ||
            juce::String (
                juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))
                .startsWith ("MIDI CC "))
            continue;
        const auto value = controller->getParamNormalized (info.id);
        const std::lock_guard<std::mutex> guard (queues);
        if (const auto found = held.find (info.id); found == held.end() || found->second != value)
        {
            held[info.id] = value;
            toProcessor.push_back ({info.id, value});
        }
    }
}

void RecordingVst3Host::handle (const RecordingComponentHandler::Call& call)
{
    // Calls arriving once close has released the controller are dropped.
    if (controller == nullptr)
        return;
    if (call.function == "performEdit")
    {
        // An edit from the plug-in's editor goes to the processor's next block and to the host's
        // copy.
        queueForProcessor (call.id, call.value);
        {
            const std::lock_guard<std::mutex> guard (queues);
            held[call.id] = call.value;
        }
        // JUCE 7.0.1 hands the controller the edit back where it holds another value.
        if (settings.handsOverLikeJuce701 && controller->getParamNormalized (call.id) != call.value)
            controller->setParamNormalized (call.id, call.value);
    }
    else if (call.function == "restartComponent" && ((int32)call.value & Vst::kParamValuesChanged) != 0)
    {
        // Deferred: the lock is tried only when restartWaitsForProcessing is set, and then waits
        // up to 30 s for a running process call to return. A timeout is counted in restartsStuck
        // and the values are read all the same; the lock is released at the end of this branch.
        std::unique_lock<std::timed_mutex> whileNotProcessing (processLock, std::defer_lock);
        if (settings.restartWaitsForProcessing && !whileNotProcessing.try_lock_for (std::chrono::seconds (30)))
            ++restartsStuck;
        readAllValues();
        // JUCE 7.0.1 keeps one value of each parameter, for its copy and for its next block alike.
        if (settings.handsOverLikeJuce701)
        {
            // Queued changes are rewritten to the value just read, so the next block carries the
            // controller's value and not the edit's.
            const std::lock_guard<std::mutex> guard (queues);
            for (auto& pending : toProcessor)
                pending.value = held[pending.id];
        }
    }
}

// With locksAroundItsCalls set, the handler is told when a call of the host's begins and ends, so
// calls the plug-in makes meanwhile fall inside it.
template <typename Call> void RecordingVst3Host::asItsOwnCall (Call&& call)
{
    if (settings.locksAroundItsCalls)
        handler.hostCallBegins();
    call();
    if (settings.locksAroundItsCalls)
        handler.hostCallEnds();
}

// Queues for the processor only; the host's copy is left as it is.
void RecordingVst3Host::queueForProcessor (Vst::ParamID id, double value)
{
    const std::lock_guard<std::mutex> guard (queues);
    toProcessor.push_back ({id, value});
}

// Runs on the test's UI side, in order: the handler's pending calls, the dispatch of
// handsOverLikeJuce701 mode, the processor's reports, the frame's due work, and finally one more
// turn for the rendering thread.
void RecordingVst3Host::pump()
{
    if (controller == nullptr)
        return;
    handler.handlePending();

    if (settings.handsOverLikeJuce701)
    {
        // The dispatcher's turn: the latest value of each parameter, in the order of their indexes.
        std::map<Vst::ParamID, double> due;
        {
            const std::lock_guard<std::mutex> guard (queues);
            // Takes every dispatched value at once; values added after this wait for the next
            // pump.
            due.swap (dispatched);
        }
        // Walks parameters by index, so the controller receives them in index order rather than
        // the map's id order; the loop stops early once `due` is empty, and ids the controller
        // does not list are dropped.
        for (int32 i = 0; i < controller->getParameterCount() && !due.empty(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) != kResultOk)
                continue;
            if (const auto found = due.find (info.id); found != due.end())
            {
                controller->setParamNormalized (found->first, found->second);
                due.erase (found);
            }
        }
    }

    std::vector<Pending> reported;
    {
        const std::lock_guard<std::mutex> guard (queues);
        reported.swap (fromProcessor);
        // Storage is reserved again, since the swap left fromProcessor empty and the audio thread
        // pushes into it.
        fromProcessor.reserve (4096);
        // These carry the host's copy as it is now, not the value when the processor reported it;
        // after the reports come these, then the reported values to hand back.
        for (const auto id : copyToController)
            reported.push_back ({id, held[id]});
        copyToController.clear();
        reported.insert (reported.end(), reportedToHandBack.begin(), reportedToHandBack.end());
        reportedToHandBack.clear();
    }
    for (const auto& change : reported)
    {
        // The controller is called with the lock free; the lock is then taken only for the host's
        // copy.
        if (settings.reportsToController)
            controller->setParamNormalized (change.id, change.value);
        const std::lock_guard<std::mutex> guard (queues);
        // With takesReportsAsItProcesses set, renderOnThisThread has already written the host's
        // copy.
        if (settings.keepsReports && !settings.takesReportsAsItProcesses)
            held[change.id] = change.value;
    }

    frame.runDue();
    {
        const std::lock_guard<std::mutex> guard (turnLock);
        // The counter is raised under turnLock so the rendering thread's wait cannot miss the
        // notification.
        ++turns;
    }
    turn.notify_one();
}

void RecordingVst3Host::startRendering()
{
    stopAudio = false;
    audio = std::thread (
        [this]
        {
            pthread_setname_np (pthread_self(), audioThreadName);
            rendersBlocks = true;
            // A couple of blocks ahead of the UI thread, so that blocks render while it is busy.
            for (long rendered = -2;; ++rendered)
            {
                {
                    std::unique_lock<std::mutex> guard (turnLock);
                    // The predicate is checked under turnLock, so a stop or a turn set just before
                    // waiting still wakes it.
                    turn.wait (guard, [&] { return stopAudio || turns > rendered; });
                    if (stopAudio)
                        return;
                }
                renderOnThisThread();
            }
        });
}

// The flag is set under the lock before notifying; joinable guards a thread never started or
// already joined.
void RecordingVst3Host::stopRendering()
{
    {
        const std::lock_guard<std::mutex> guard (turnLock);
        stopAudio = true;
    }
    turn.notify_one();
    if (audio.joinable())
        audio.join();
}

void RecordingVst3Host::renderBlock()
{
    // On an audio thread, rendering directly keeps a block from waiting on its own thread.
    if (rendersBlocks)
    {
        renderOnThisThread();
        return;
    }
    // Otherwise one long-lived thread named as the audio thread renders each block, started on
    // first need; the caller waits until that block is done.
    std::unique_lock<std::mutex> guard (singleLock);
    if (!singleBlocks.joinable())
        singleBlocks = std::thread (
            [this]
            {
                pthread_setname_np (pthread_self(), audioThreadName);
                rendersBlocks = true;
                std::unique_lock<std::mutex> lock (singleLock);
                for (;;)
                {
                    singleTurn.wait (lock, [this] { return singleWanted || singleStop; });
                    if (singleStop)
                        return;
                    // singleLock is released while rendering, so the plug-in's callbacks do not
                    // run under it.
                    lock.unlock();
                    renderOnThisThread();
                    lock.lock();
                    singleWanted = false;
                    singleTurn.notify_all();
                }
            });
    singleWanted = true;
    singleTurn.notify_all();
    singleTurn.wait (guard, [this] { return !singleWanted; });
}

void RecordingVst3Host::stopSingleBlocks()
{
    {
        const std::lock_guard<std::mutex> guard (singleLock);
        singleStop = true;
    }
    singleTurn.notify_all();
    if (singleBlocks.joinable())
        singleBlocks.join();
}

void RecordingVst3Host::renderOnThisThread()
{
    // Each block starts with empty change and event lists.
    inputChanges.clear();
    outputChanges.clear();
    inputEvents.clear();
    std::vector<Pending> toController;
    {
        const std::lock_guard<std::mutex> guard (queues);
        toController.swap (toControllerOnAudioThread);
    }
    // Only the one block after measureNextBlock is measured, since the flag is cleared as it is
    // read.
    const bool measuring = measureNext.exchange (false);
    Cost pickCalls, processCall;
    if (measuring)
    {
        testsupport::LockCounter::start();
        testsupport::AllocationCounter::start();
    }
    // Changes queued for the controller on the audio thread are applied here, in the order queued;
    // when measured, their cost is the pick cost.
    for (const auto& change : toController)
        controller->setParamNormalized (change.id, change.value);
    if (measuring)
    {
        pickCalls.allocations = testsupport::AllocationCounter::stop();
        pickCalls.locks = testsupport::LockCounter::stop();
        pickCalls.lockChains = testsupport::LockCounter::callChains();
    }
    {
        const std::lock_guard<std::mutex> guard (queues);
        // Each queued change becomes one point at offset 0; a second change of one id in one block
        // adds a second point to the same queue.
        for (const auto& change : toProcessor)
        {
            int32 index = 0;
            if (auto* queue = inputChanges.addParameterData (change.id, index))
                queue->addPoint (0, change.value, index);
            if (settings.handsOverLikeJuce701)
                dispatched[change.id] = change.value;
        }
        toProcessor.clear();
        // Every automated id gets one point each block, chosen by the block count: with values
        // {0.1, 0.9}, blocks 0, 1 and 2 get 0.1, 0.9 and 0.1; the list stays until replaced.
        for (const auto& [id, values] : automation)
        {
            int32 index = 0;
            if (auto* queue = inputChanges.addParameterData (id, index); queue != nullptr && !values.empty())
                queue->addPoint (0, values[(size_t)rendered.load() % values.size()], index);
        }
        for (auto& event : eventsToProcessor)
            inputEvents.addEvent (event);
        eventsToProcessor.clear();
    }

    // Stereo output into the two block buffers; there is no audio input bus.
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
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.processContext = &transport;
    {
        // processLock spans the process call so a restart that waits for processing waits for it
        // to return.
        const std::lock_guard<std::timed_mutex> guard (processLock);
        if (measuring)
        {
            testsupport::LockCounter::start();
            testsupport::AllocationCounter::start();
        }
        processor->process (data);
        if (measuring)
        {
            processCall.allocations = testsupport::AllocationCounter::stop();
            processCall.locks = testsupport::LockCounter::stop();
        }
    }
    // Project time advances one block after each call.
    transport.projectTimeSamples += blockSize;
    if (measuring)
        processCall.lockChains = testsupport::LockCounter::callChains();

    const std::lock_guard<std::mutex> guard (queues);
    if (measuring)
    {
        pickCost = std::move (pickCalls);
        processCost = std::move (processCall);
    }
    for (int32 i = 0; i < outputChanges.getParameterCount(); ++i)
    {
        auto* queue = outputChanges.getParameterData (i);
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        // Only each output queue's last point is kept; a queue yielding no point is skipped.
        if (queue == nullptr || queue->getPoint (queue->getPointCount() - 1, offset, value) != kResultTrue)
            continue;
        // Reports go to dispatched in handsOverLikeJuce701 mode. With takesReportsAsItProcesses,
        // the host's copy changes now, and the value or only the id waits for pump to hand back by
        // the handsBack option. Otherwise pump takes them from fromProcessor.
        if (settings.handsOverLikeJuce701)
            dispatched[queue->getParameterId()] = value;
        else if (settings.takesReportsAsItProcesses)
        {
            held[queue->getParameterId()] = value;
            if (settings.handsBack == Options::HandsBack::reportedValue)
                reportedToHandBack.push_back ({queue->getParameterId(), value});
            else
                copyToController.push_back (queue->getParameterId());
        }
        else
            fromProcessor.push_back ({queue->getParameterId(), value});
    }
    ++rendered;
}

// In handsOverLikeJuce701 mode the controller is not called here; it learns the value when pump
// dispatches it after the next block.
void RecordingVst3Host::setParameter (Vst::ParamID id, double normalized)
{
    if (!settings.handsOverLikeJuce701)
        asItsOwnCall ([&] { controller->setParamNormalized (id, normalized); });
    queueForProcessor (id, normalized);
    const std::lock_guard<std::mutex> guard (queues);
    held[id] = normalized;
}

void RecordingVst3Host::pickOnAnotherThread (double programValue)
{
    // The program is set from a new thread that is joined at once; the host's copy is not updated.
    std::thread ([&] { controller->setParamNormalized (programId, programValue); }).join();
    queueForProcessor (programId, programValue);
}

void RecordingVst3Host::automateOnAudioThread (Vst::ParamID id, std::vector<double> values)
{
    // Replaces that id's list; an empty list still gives the id a change queue each block, with no
    // point.
    const std::lock_guard<std::mutex> guard (queues);
    automation[id] = std::move (values);
}

void RecordingVst3Host::renderBlockOnAFreshThread()
{
    // A new thread each call, marked as an audio thread, so renderBlock called inside it renders
    // directly.
    std::thread (
        [this]
        {
            pthread_setname_np (pthread_self(), audioThreadName);
            rendersBlocks = true;
            renderOnThisThread();
        })
        .join();
}

// Each change goes to the host's copy, to the controller at the start of the next block, and to
// that block's processor changes.
void RecordingVst3Host::setParametersOnAudioThread (const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    const std::lock_guard<std::mutex> guard (queues);
    for (const auto& [id, value] : changes)
    {
        held[id] = value;
        toControllerOnAudioThread.push_back ({id, value});
        toProcessor.push_back ({id, value});
    }
}

// The controller is not told; only the host's copy and the processor's next block change.
void RecordingVst3Host::queueForNextBlock (const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    const std::lock_guard<std::mutex> guard (queues);
    for (const auto& [id, value] : changes)
    {
        held[id] = value;
        toProcessor.push_back ({id, value});
    }
}

// Only the controller changes; the host's copy and processor queue are left alone.
void RecordingVst3Host::handToController (const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    asItsOwnCall (
        [&]
        {
            for (const auto& [id, value] : changes)
                controller->setParamNormalized (id, value);
        });
}

void RecordingVst3Host::asOneCall (const std::function<void()>& calls)
{
    asItsOwnCall (calls);
}

void RecordingVst3Host::measureNextBlock()
{
    {
        const std::lock_guard<std::mutex> guard (queues);
        // Costs are cleared before the flag is set, so reading them before the block renders gives
        // empty costs.
        pickCost = processCost = {};
    }
    measureNext = true;
}

RecordingVst3Host::Cost RecordingVst3Host::lastPickCost() const
{
    const std::lock_guard<std::mutex> guard (queues);
    return pickCost;
}

RecordingVst3Host::Cost RecordingVst3Host::lastProcessCost() const
{
    const std::lock_guard<std::mutex> guard (queues);
    return processCost;
}

void RecordingVst3Host::sendNote (int channel, int key, bool on)
{
    Vst::Event event{};
    event.busIndex = 0;
    if (on)
    {
        event.type = Vst::Event::kNoteOnEvent;
        // Next block's note-on at offset 0 on event bus 0 with velocity 0.8; -1 gives no note id.
        event.noteOn = {(int16)channel, (int16)key, 0.0f, 0.8f, 0, -1};
    }
    else
    {
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff = {(int16)channel, (int16)key, 0.0f, -1, 0.0f};
    }
    const std::lock_guard<std::mutex> guard (queues);
    eventsToProcessor.push_back (event);
}

// The CC's parameter comes from the controller's MIDI mapping on bus 0 and is queued for the
// processor only; false when there is no mapping.
bool RecordingVst3Host::sendController (int channel, int number, double normalized)
{
    const auto mapping = ask<Vst::IMidiMapping> (controller.get());
    Vst::ParamID id = Vst::kNoParamId;
    if (mapping == nullptr ||
        mapping->getMidiControllerAssignment (0, (int16)channel, (Vst::CtrlNumber)number, id) != kResultTrue ||
        id == Vst::kNoParamId)
        return false;
    queueForProcessor (id, normalized);
    return true;
}

double RecordingVst3Host::programValue (const juce::String& name)
{
    Vst::String128 text{};
    // The name is cut to the 256 bytes the buffer holds.
    name.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text), sizeof (text));
    Vst::ParamValue value = -1.0;
    // The controller parses the name into the program parameter's value; -1 when there is no such
    // parameter or the name is unknown.
    if (programId == Vst::kNoParamId || controller->getParamValueByString (programId, text, value) != kResultOk)
        return -1.0;
    return value;
}

juce::MemoryBlock RecordingVst3Host::componentState()
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());
    // Calls the plug-in makes during getState are seen by the handler as part of a save.
    handler.saveBegins();
    const bool saved = component != nullptr && component->getState (stream) == kResultOk;
    handler.saveEnds();
    if (!saved)
        return {};
    return {stream->getData(), (size_t)stream->getSize()};
}

RecordingVst3Host::Cost RecordingVst3Host::saveCost()
{
    // 16 << 20 bytes are allocated before counting starts, so the stream's storage is not counted;
    // a state beyond 16 MiB fails to write.
    StreamMadeUpFront stream (16 << 20);
    Cost cost;
    testsupport::LockCounter::start();
    testsupport::AllocationCounter::start();
    component->getState (&stream);
    cost.allocations = testsupport::AllocationCounter::stop();
    cost.locks = testsupport::LockCounter::stop();
    cost.lockChains = testsupport::LockCounter::callChains();
    return cost;
}

juce::MemoryBlock RecordingVst3Host::componentStateOnAnotherThread()
{
    juce::MemoryBlock state;
    // The saving thread is not marked as an audio thread.
    std::thread saver ([&] { state = componentState(); });
    saver.join();
    return state;
}

bool RecordingVst3Host::restoreComponentState (const juce::MemoryBlock& bytes)
{
    // Each call gives a new stream rewound to its start, so the controller reads the whole state
    // however far setState read.
    const auto streamOf = [&bytes]
    {
        IPtr<MemoryStream> stream = owned (new MemoryStream());
        stream->write (const_cast<void*> (bytes.getData()), (int32)bytes.getSize(), nullptr);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        return stream;
    };
    bool restored = false;
    asItsOwnCall (
        [&]
        {
            restored = component->setState (streamOf()) == kResultOk;
            // The controller is told only when the component restored; the result reports the
            // component alone.
            if (restored && controller->setComponentState (streamOf()) == kResultOk &&
                settings.readsTheValuesOfATakenState)
                takeValuesTheCopyMisses();
        });
    return restored;
}

bool RecordingVst3Host::restoreThroughOneStream (const juce::MemoryBlock& bytes,
                                                 const std::function<void (const char*)>& afterEach)
{
    // One stream for both calls: the controller begins reading where the component's setState left
    // the position.
    IPtr<MemoryStream> stream = owned (new MemoryStream());
    stream->write (const_cast<void*> (bytes.getData()), (int32)bytes.getSize(), nullptr);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    bool restored = false;
    asItsOwnCall ([&] { restored = component->setState (stream) == kResultOk; });
    // Runs after each of the two calls, given that call's name; the controller's result is not
    // checked.
    afterEach ("IComponent::setState");
    if (!restored)
        return false;
    asItsOwnCall ([&] { controller->setComponentState (stream); });
    afterEach ("IEditController::setComponentState");
    return true;
}

std::vector<Vst::ParameterInfo> RecordingVst3Host::parameterInfos() const
{
    std::vector<Vst::ParameterInfo> infos;
    // Empty when the controller is gone.
    for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) == kResultOk)
            infos.push_back (info);
    }
    return infos;
}

double RecordingVst3Host::heldValue (Vst::ParamID id) const
{
    const std::lock_guard<std::mutex> guard (queues);
    const auto found = held.find (id);
    // -1 for an id the host's copy lacks.
    return found == held.end() ? -1.0 : found->second;
}

double RecordingVst3Host::controllerValue (Vst::ParamID id) const
{
    return controller != nullptr ? controller->getParamNormalized (id) : -1.0;
}

unsigned long RecordingVst3Host::openEditor (hosted::Screen& s)
{
    // Returns 0 on each failure; only X11 window embedding is supported.
    view = owned (controller->createView (Vst::ViewType::kEditor));
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return 0;
    view->setFrame (&frame);
    ViewRect size{};
    // The view's size sets the window's size before attaching.
    view->getSize (&size);
    editorSize = {size.getWidth(), size.getHeight()};
    screen = &s;
    hostWindow = s.createWindow (size.getWidth(), size.getHeight());
    if (hostWindow == 0 ||
        view->attached (reinterpret_cast<void*> (hostWindow), kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return 0;
    return hostWindow;
}

void RecordingVst3Host::closeEditor()
{
    if (view != nullptr)
    {
        // The view is removed before its frame is cleared, and the window destroyed after the view
        // is gone.
        view->removed();
        view->setFrame (nullptr);
        view = nullptr;
    }
    if (hostWindow != 0)
        screen->destroyWindow (hostWindow);
    hostWindow = 0;
}

void RecordingVst3Host::deactivate()
{
    // Both rendering threads stop first, so no process call overlaps setProcessing or setActive.
    stopRendering();
    stopSingleBlocks();
    if (processing)
        processor->setProcessing (false);
    processing = false;
    if (active)
        component->setActive (false);
    active = false;
}

void RecordingVst3Host::close()
{
    closeEditor();
    deactivate();
    // Runs after the editor is closed and processing stopped, disconnecting both ways, then the
    // controller terminates before the component. Every object from the module is released before
    // ModuleExit and dlclose; a second call finds the pointers null and the module already closed.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
    }
    if (controller != nullptr)
        controller->terminate();
    if (component != nullptr)
        component->terminate();
    handler.pluginTerminated();
    componentPoint = nullptr;
    controllerPoint = nullptr;
    processor = nullptr;
    controller = nullptr;
    component = nullptr;
    factory = nullptr;
    if (module != nullptr)
    {
        if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit")))
            exit();
        ::dlclose (module);
        module = nullptr;
    }
}
} // namespace vst3test

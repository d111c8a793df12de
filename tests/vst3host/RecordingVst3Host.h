#pragma once

#include "RecordingComponentHandler.h"
#include "Vst3EventList.h"
#include "Vst3ParameterChanges.h"
#include "Vst3RunLoopFrame.h"

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hosted
{
class Screen;
}

namespace vst3test
{
// A plain VST3 host for Brennik.vst3 that does what a DAW does, on the SDK's interfaces alone: it loads the
// module, makes the component and its edit controller, connects them, renders on an audio thread of its
// own, embeds the editor with its run loop, and keeps its own value for every parameter. Its handler notes
// every call the plug-in makes into the host and the thread it came on.
//
// The thread that makes the host is its UI thread: every member runs there, but for renderBlock (the audio
// thread's) and those that say otherwise.
class RecordingVst3Host
{
public:
    struct Options
    {
        // The SDK's own host hands the controller its handler only after connecting the two halves.
        bool handlerAfterConnecting = false;
        // Whether the blocks say the transport plays.
        bool transportPlaying = true;
        // Whether the values the processor reports go on to the edit controller, as the SDK asks of a host; a host
        // may keep them only in its own copy.
        bool reportsToController = true;
        // Whether the host takes the values the processor reports into its own copy; a host built on JUCE 7.0.5 only
        // passes them on to the edit controller.
        bool keepsReports = true;
        // The name the host gives itself; empty for the SDK's own host's.
        std::string name;
        // Whether the host's application object comes from a library named as Ardour's core is, as in every program
        // built from Ardour's source: a stand-in of the tests' own.
        bool builtFromArdour = false;
        // Whether the host holds a lock of its own around the calls it makes into the controller on its UI thread (a
        // program it picks, a state it hands over), as Ardour does: the handler notes each call made inside one.
        bool locksAroundItsCalls = false;
        // Whether restartComponent takes the lock the host holds around each process call.
        bool restartWaitsForProcessing = false;
        // Whether the host takes the values the processor reports into its own copy as it processes, and hands its
        // copy of them to the controller at its UI thread's next turn, as Ardour does (else it takes them at that
        // turn).
        bool takesReportsAsItProcesses = false;
        // What such a host hands the controller at that turn: the value its copy holds then, or each value as the
        // block reported it, which is stale where an edit of the host's came in between.
        enum class HandsBack
        {
            heldValue,
            reportedValue
        };
        HandsBack handsBack = HandsBack::heldValue;
        // Whether the host reads every value from the controller, once the controller answers that it took a state the
        // host handed it, and sends the processor each one its copy held otherwise with the next block, as Ardour does.
        bool readsTheValuesOfATakenState = false;
        // Whether the host's application object comes from a program named as Qtractor's is: a stand-in of the tests'
        // own.
        bool qtractorsHostObject = false;
        // Whether the host's application object is written as a host in C writes one (VST3's C interface; Rust and
        // Zig hosts alike): a structure whose first word points to a table of functions, and nothing of C++ about it.
        bool hostObjectInC = false;
        // JUCE 7.0.1's VST3 hosting, as Carla 2.5 is built on it: its application object, also its component handler,
        // comes from a shared object named as Carla's (a stand-in of the tests' own, of the class JUCE names it). A
        // value it sets, a program it picks included, goes into its own copy alone and reaches the processor with the
        // next block; that block's input values, then the values it reports, go to a dispatcher, which the UI thread's
        // next turn hands the controller in the order of the parameters' indexes. It keeps no report in its copy. The
        // controller's own edit sets its copy, and what it sends next; a re-read overwrites its copy, what it has yet
        // to send included.
        bool handsOverLikeJuce701 = false;
    };

    // What a block's calls into the plug-in cost on the host's audio thread; -1 where nothing was counted.
    struct Cost
    {
        long allocations = -1;
        long locks = -1; // blocking mutex locks (support/LockCounter.h)
        // Where each lock was taken (LockCounter::callChains).
        std::vector<std::vector<void*>> lockChains;
    };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    // The name of the host's audio thread.
    static constexpr const char* audioThreadName = "host audio";

    RecordingVst3Host()
        : RecordingVst3Host (Options{})
    {
    }
    explicit RecordingVst3Host (Options);
    ~RecordingVst3Host();

    bool isOpen() const { return controller != nullptr; }
    const std::string& error() const { return problem; }

    // The UI thread's turn of the host's event loop: the calls the plug-in made from other threads, the
    // values the processor reported, and the editor's run loop. The audio thread renders one block more.
    void pump();

    // The audio thread renders blocks in step with the UI thread's turns until stopRendering.
    void startRendering();
    void stopRendering();
    // One block with what the host has queued for the processor, on the host's audio thread (the rendering one, or one
    // kept for single blocks: never the UI thread, which runs no blocks); returns once it is rendered.
    void renderBlock();
    // Blocks rendered so far, whose reports the next pump applies.
    long blocksRendered() const { return rendered.load(); }
    // The next block counts, on the audio thread, what the controller's values set there right before it
    // (setParametersOnAudioThread) cost, and what its process call cost.
    void measureNextBlock();
    Cost lastPickCost() const;
    Cost lastProcessCost() const;

    // A change the host makes, such as automation or its own parameter list: it sets the controller's value,
    // passes the change to the processor in the next block and holds it.
    void setParameter (Steinberg::Vst::ParamID id, double normalized);
    // Changes made by the audio thread right before its next block, in this order, as a host turns a MIDI program
    // change and its automation into parameters there: it sets the controller's values on that thread and passes
    // them on in that block.
    void setParametersOnAudioThread (const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);
    // A program the host picks on a thread of its own that is neither its UI thread nor its audio thread (as a MIDI
    // thread does), passing it on to the processor in the next block; returns once the pick has returned.
    void pickOnAnotherThread (double programValue);
    // Values the audio thread hands the processor for a parameter, one a block in turn, as automation does, without
    // the controller or the host's copy.
    void automateOnAudioThread (Steinberg::Vst::ParamID id, std::vector<double> values);
    // Values the host passes to the processor alone, in its next block's input queue in this order (a parameter
    // already queued keeps its place), and holds: automation it plays, or a MIDI program change it turns into the
    // Program parameter there. The controller hears of none of them from the host.
    void queueForNextBlock (const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);
    // Values the host hands the controller alone, in this order, as one of its own calls: values it passed to the
    // processor earlier, which it hands on to the controller later.
    void handToController (const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);
    // Calls the host makes into the plug-in inside one call of its own, with its lock held where it holds one (a pick
    // and the values it sets right after, at once).
    void asOneCall (const std::function<void()>& calls);
    // A MIDI note on or off, or a controller through the controller's MIDI mapping, in the next block.
    void sendNote (int channel, int key, bool on);
    bool sendController (int channel, int number, double normalized);

    Steinberg::Vst::ParamID programParameter() const { return programId; }
    // The Program parameter's value for the program with this name, or -1.
    double programValue (const juce::String& name);

    // The component's state as the host saves it, and a restore of such bytes to the component and then to
    // the controller, as hosts load a project.
    juce::MemoryBlock componentState();
    // The same, saved on a thread of the host's other than its UI thread.
    juce::MemoryBlock componentStateOnAnotherThread();
    bool restoreComponentState (const juce::MemoryBlock&);
    // A restore through one stream, as Qtractor 0.9.31 makes it: the component reads the state, then the controller is
    // handed the same stream, read to its end. afterEach runs after each of the two calls, with the call's name.
    bool restoreThroughOneStream (const juce::MemoryBlock&, const std::function<void (const char* call)>& afterEach);
    // What the component's getState costs on this thread, saved into a stream whose storage is made up front: every
    // allocation and lock counted is the plug-in's own.
    Cost saveCost();

    // The value the host holds for a parameter, -1 for one it does not know.
    double heldValue (Steinberg::Vst::ParamID id) const;
    // The value the edit controller gives for a parameter, as a host reads it back when it saves.
    double controllerValue (Steinberg::Vst::ParamID id) const;
    // Every parameter as the edit controller describes it, in its order.
    std::vector<Steinberg::Vst::ParameterInfo> parameterInfos() const;
    // The times restartComponent could not take the host's processing lock in half a minute: the audio thread was
    // waiting for something the plug-in held while it called.
    int restartsLeftWaiting() const { return restartsStuck.load(); }
    std::vector<RecordingComponentHandler::Call> calls() const { return handler.calls(); }

    // The editor in a window of the host's, with the run loop of the host's UI thread; its X window or 0.
    unsigned long openEditor (hosted::Screen&);
    void closeEditor();
    int editorWidth() const { return editorSize.first; }

    // Processing stops and the component goes inactive, as a host does before it changes the sample rate.
    void deactivate();

    // The host ends its edit controller and makes another for the same component, as a host may: the two halves
    // disconnect both ways, the controller is terminated and released, and a new one is initialised, given the
    // handler, connected and handed the component's state. Whether the new one is in place.
    bool remakeController();
    // One block on a thread of the host's that has run none of this plug-in's blocks, as a host with several DSP
    // threads runs an instance on whichever is free, with the values set on the controller there right before it
    // (setParametersOnAudioThread).
    void renderBlockOnAFreshThread();

    // Ends the plug-in as a host does: rendering stops, the processor and component go inactive, the two
    // halves disconnect and are terminated and released, and the module is left.
    void close();

private:
    struct Pending
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    bool load();
    bool makeController();
    void connectController();
    void handle (const RecordingComponentHandler::Call&);
    void readAllValues();
    // The values the controller holds that the host's copy does not, into its copy and to the processor, as Ardour
    // takes them after a state (it keeps no copy of the program and the framework's MIDI controller parameters).
    void takeValuesTheCopyMisses();
    void queueForProcessor (Steinberg::Vst::ParamID id, double value);
    // A call into the controller on the UI thread, with the host's own lock held around it where it holds one.
    template <typename Call> void asItsOwnCall (Call&& call);

    const Options settings;
    std::string problem;
    void* module = nullptr;
    void* standIn = nullptr;
    // JUCE 7.0.1's dispatcher: values for the controller, the latest of each.
    std::map<Steinberg::Vst::ParamID, double> dispatched;
    Steinberg::IPtr<Steinberg::Vst::IHostApplication> hostContext;
    RecordingComponentHandler handler;
    Vst3RunLoopFrame frame;

    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::Vst::ParamID programId = Steinberg::Vst::kNoParamId;
    std::map<Steinberg::Vst::ParamID, double> held;
    bool active = false, processing = false;

    // Between the UI thread and the audio thread; also guards the host's copy of the values.
    mutable std::mutex queues;
    std::vector<Pending> toProcessor, fromProcessor;
    std::vector<Steinberg::Vst::Event> eventsToProcessor;
    std::vector<Pending> toControllerOnAudioThread;
    std::map<Steinberg::Vst::ParamID, std::vector<double>> automation;
    std::vector<Steinberg::Vst::ParamID> copyToController;
    std::vector<Pending> reportedToHandBack;
    std::timed_mutex processLock;
    std::atomic<int> restartsStuck{0};

    // The audio thread's own.
    Vst3ParameterChanges inputChanges, outputChanges;
    Vst3EventList inputEvents;
    std::vector<float> left, right;
    Steinberg::Vst::ProcessContext transport{};

    // Between the UI thread and the audio thread; the costs under `queues`.
    std::atomic<bool> measureNext{false};
    Cost pickCost, processCost;

    void renderOnThisThread();
    void stopSingleBlocks();

    std::thread audio;
    // The audio thread of single blocks asked for by the UI thread.
    std::thread singleBlocks;
    std::mutex singleLock;
    std::condition_variable singleTurn;
    bool singleWanted = false, singleStop = false;
    std::mutex turnLock;
    std::condition_variable turn;
    long turns = 0;
    bool stopAudio = false;
    std::atomic<long> rendered{0};

    unsigned long hostWindow = 0;
    hosted::Screen* screen = nullptr;
    std::pair<int, int> editorSize{0, 0};
};
} // namespace vst3test

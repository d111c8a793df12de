#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Steinberg::Vst
{
class IEditController;
}

namespace vesk
{
// The VST3 edit controller's parameters, as the processor needs them. Only the VST3 deliverable, where the wrapper and
// the SDK's edit controller are built, makes one (make gives null everywhere else).
//
// The controller is the hosts' to read and set on their own threads; the audio thread never writes it. What blocks
// change there (a value of a mapped controller, a program that came with the block, a value of the block's input
// queue) the controller takes on the next host call on another thread, but where the host set that value through the
// controller since. A value a block reported that the host hands back to the controller later only tells it what
// the plug-in held: it goes no further, so it never undoes a value the host or a later block set meanwhile.
class ControllerLink
{
public:
    struct Options
    {
        // Whether this thread runs the processor's blocks.
        bool (*onAudioThread) (const void* context) noexcept = nullptr;
        // The host's UI thread, the one thread the host may be called on.
        const std::atomic<juce::Thread::ThreadID>* uiThread = nullptr;
        // Audio thread, before the block starts: the program the host picked in the block's input queue.
        void (*pickedInQueue) (void* context, int program) noexcept = nullptr;
        void* context = nullptr;
    };

    virtual ~ControllerLink() = default;

    // Where waiting and allocating are allowed (never inside a block or a pick that comes with one): takes over the
    // parameters of the controller the processor is connected to, once the wrapper has made them there (as the two
    // halves connect). Whether that controller's parameters are ours.
    virtual bool install (int currentProgram, int numPrograms) = 0;
    // The controller's program list has one entry per program. Whether its length changed.
    virtual bool fitProgramList (int numPrograms) = 0;
    // The connected controller whose parameters are ours, or null; where waiting is allowed.
    virtual Steinberg::Vst::IEditController* controller() const = 0;

    // Whether the program parameter is one the host may automate (as the wrapper's is); set before install.
    virtual void offerProgramForAutomation (bool yes) noexcept = 0;

    // A host that never takes the values a block reports into its own copy is told each one as the plug-in's own edit
    // when it hands it back to the controller.
    virtual void tellWhenHandedBack (bool yes) noexcept = 0;
    // A host that learns the values of a state it hands the controller only from the controller's answer is answered
    // that it took it (ComponentStateAnswer); set before install.
    virtual void answerTakenStates (bool yes) noexcept = 0;

    // Audio thread: the block set this parameter itself, and reports the value to the host with its output.
    virtual void reportedByBlock (int index, float value) noexcept = 0;
    // Audio thread: a block made this program the current one.
    virtual void programChangedByBlock (int program) noexcept = 0;
    // Audio thread: a block ended.
    virtual void blockEnded() noexcept = 0;
    // Off the audio thread: each value the host changed the processor's to through the controller since the last block
    // ended, as it set it.
    virtual void forEachChangedSinceTheLastBlock (const std::function<void (int index, float value)>& use) const = 0;

    // A host's call where waiting is allowed: the controller takes what blocks changed since it last did. Whether it
    // took anything.
    virtual bool takeBlockChanges() = 0;
    // The same: the controller takes every value, and the program, as the processor holds them.
    virtual void takeEveryValue (int program) = 0;
    // On the host's UI thread: the host is told each value marked (by index) as the controller's own edit.
    virtual void tellHostEach (const std::vector<std::uint8_t>& which) = 0;

    // Marks a pick the host makes through the controller's program parameter, while it lasts.
    struct HostPick
    {
        HostPick() noexcept;
        ~HostPick();
        HostPick (const HostPick&) = delete;
        HostPick& operator= (const HostPick&) = delete;
    };
    static bool hostPicksOnThisThread() noexcept;

    using Maker = std::unique_ptr<ControllerLink> (*) (juce::AudioProcessor&, const Options&);
    static std::unique_ptr<ControllerLink> make (juce::AudioProcessor& processor, const Options& options);
    // The VST3 deliverable hands its maker over as it loads.
    static bool provide (Maker maker) noexcept;
};
} // namespace vesk

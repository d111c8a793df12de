#pragma once

#include "vst3/ControllerLink.h"
#include "vst3/HostFamily.h"
#include "vst3/ReReadsAsReports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{
// The VST3 host as the processor sees it: the thread it takes callbacks on, the edit controller's parameters, how it
// hears of a program picked off the audio blocks, and the values due to it with the next block.
//
// A pick on the host's UI thread has the host read every value again, right there, once the edit controller holds
// the program (JUCE's hosting is told each value a pick of its own changed instead). A pick on any other thread calls
// the host nowhere: the values it changed go out with the next block, which the host takes as the plug-in's own
// changes, while the controller already holds them for a host that reads it.
class Vst3Host
{
public:
    Vst3Host (juce::AudioProcessor& processor, const ControllerLink::Options& linkOptions);

    // The wrapper connects the edit controller on the host's UI thread, the one thread the host takes callbacks on.
    void connectedOnThisThread() noexcept;
    bool onUiThread() const noexcept;
    // What the host handed the plug-in at initialize, as the wrapper passes it on as it connects.
    void hostIs (Steinberg::FUnknown* context);

    // Whether the host runs blocks: between activating the plug-in and deactivating it.
    void runsBlocks (bool yes) noexcept { active.store (yes); }

    // Off the audio thread, in a call of the host's: the edit controller's parameters are ours once the wrapper has
    // made them, its program list is as long as the processor's, and it holds what blocks changed since.
    void hostCalls (int currentProgram, int numPrograms);

    // On the host's UI thread, outside every lock: where the host must never be asked to read every value again, the
    // controller's handler turns that request into a report with the next block. Call it ahead of anything that may
    // lead the controller to ask, such as the framework's own request as the controller takes a restored state.
    void guardHandler();

    // Under the program lock, outside the audio blocks: the controller holds every value and this program.
    void controllerTakesEveryValue (int program);
    // After a pick outside the audio blocks, outside every lock; changed: the parameters the pick changed, by index.
    void tellProgramPicked (const std::vector<std::uint8_t>& changed);
    // Outside every lock, after the editor changed the preset library: a host told of the program list on its UI
    // thread.
    void tellProgramListChanged();

    // At the end of a block, on the audio thread: each parameter whose value is due to the host with this block, once.
    template <typename Use> void forEachReportDue (Use&& use) noexcept
    {
        if (handlerLink->reportDue.exchange (false))
        {
            for (int i = 0; i < count; ++i)
                use (i);
            for (auto& word : reportDue)
                word.store (0);
            return;
        }
        for (size_t word = 0; word < reportDue.size(); ++word)
            for (auto bits = reportDue[word].exchange (0); bits != 0; bits &= bits - 1)
                use ((int)(word * 64) + __builtin_ctzll (bits));
    }

    ControllerLink* link() const noexcept { return controllerLink.get(); }
    // Whether the host sends the processor every value it set and has not sent yet with its next block, whatever the
    // plug-in did with them meanwhile (HostFamily::keepsNoReports).
    bool sendsWhatItSetWithTheNextBlock() const noexcept { return sendsWhatItSet.load(); }

private:
    void reportWithNextBlock (const std::vector<std::uint8_t>& changed) noexcept;
    // A host of Ardour's family that runs no blocks learns values only from the controller's own edits (HostFamily).
    bool tellsEditsRightThere() const noexcept;
    void announceProgramList();

    juce::AudioProcessor& processor;
    const int count;
    std::atomic<juce::Thread::ThreadID> uiThread{nullptr};
    std::atomic<bool> neverAskToReadEveryValue{false}, sendsWhatItSet{false};
    std::atomic<bool> active{false};
    const std::shared_ptr<ReReadsAsReports::Link> handlerLink = std::make_shared<ReReadsAsReports::Link>();
    const std::unique_ptr<ControllerLink> controllerLink;
    // One bit per parameter whose value goes out with the next block.
    std::vector<std::atomic<std::uint64_t>> reportDue;
    // The length of the program list the host was last told of, and whether it changed since.
    std::atomic<bool> programListChanged{false};
};
} // namespace vesk

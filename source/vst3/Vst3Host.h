#pragma once

#include "vst3/HostFamily.h"
#include "vst3/ReReadsAsReports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vesk
{
// The VST3 host as the processor sees it: the thread it takes callbacks on, how it hears of a program picked off the
// audio blocks, and the values due to it with the next block.
//
// A pick on the host's UI thread has the host read every value again, right there, once the edit controller holds
// the program. A pick on any other thread calls the host nowhere: its values go out with the next block, which the host
// takes as the plug-in's own changes, while the controller already holds them for a host that reads it.
class Vst3Host
{
public:
    explicit Vst3Host (juce::AudioProcessor& processor);

    // The wrapper connects the edit controller on the host's UI thread, the one thread the host takes callbacks on.
    void connectedOnThisThread() noexcept;
    bool onUiThread() const noexcept;
    // What the host handed the plug-in at initialize, as the wrapper passes it on as it connects.
    void hostIs (Steinberg::FUnknown* context);

    // On the host's UI thread, outside every lock: where the host must never be asked to read every value again, the
    // controller's handler turns that request into a report with the next block. Call it ahead of anything that may
    // lead the controller to ask, such as the framework's own request as the controller takes a restored state.
    void guardHandler();

    // Under the program lock, outside the audio blocks: the controller holds the program picked and every value of it.
    void controllerTakesProgram (int program);
    // After a pick, outside every lock.
    void tellProgramPicked();

    // At the end of a block, on the audio thread: whether every value is due to the host with it.
    bool takeReportDue() noexcept { return link->reportDue.exchange (false); }
    // Every value goes out with the next block.
    void reportWithNextBlock() noexcept { link->reportDue.store (true); }

private:
    juce::AudioProcessor& processor;
    std::atomic<juce::Thread::ThreadID> uiThread{nullptr};
    std::atomic<bool> neverAskToReadEveryValue{false};
    const std::shared_ptr<ReReadsAsReports::Link> link = std::make_shared<ReReadsAsReports::Link>();
};
} // namespace vesk

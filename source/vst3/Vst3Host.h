#pragma once

#include "vst3/Echoes.h"
#include "vst3/ValueRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wpedantic")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace Steinberg::Vst
{
class IParameterChanges;
}

namespace vesk
{
// The VST3 host as the processor sees it: the record of its values, the programs it picked through the edit
// controller, the ids it knows the parameters by, what the block it sends brings, and the edit controller that
// speaks for the processor while one is linked (source/vst3/plugin). The processor owns one in every format; only the
// VST3 deliverable links a controller to it.
class Vst3Host
{
public:
    // What the linked edit controller does for the processor, on the host's UI thread.
    class Controller
    {
    public:
        // A program the editor selected: the host hears of the values it changed, by index.
        virtual void tellSelected (const std::vector<std::uint8_t>& changed) = 0;
        // The preset library changed in the editor: the host's program list follows.
        virtual void tellProgramList() = 0;
        // Held while the processor calls it outside its lock.
        virtual void keep() noexcept = 0;
        virtual void letGo() noexcept = 0;

    protected:
        ~Controller() = default;
    };

    // What the application context our edit controller gives the framework's answers besides the host's interfaces:
    // the framework hands that context on to the processor as the controller connects, and the processor finds the
    // controller through it (linkTo).
    class ProcessorLink : public Steinberg::FUnknown
    {
    public:
        static const Steinberg::TUID iid;
        virtual void processorIs (juce::AudioProcessor& processor) = 0;

    protected:
        ~ProcessorLink() = default;
    };
    static void linkTo (Steinberg::FUnknown* context, juce::AudioProcessor& processor);

    // The program parameter's id, as the framework's wrapper names it ('prst').
    static constexpr std::uint32_t programId = 0x70727374;

    explicit Vst3Host (juce::AudioProcessor& processor, std::uint64_t clockStart = 1);

    // The processor's parameters by the ids the framework's wrapper gives them (a hash of each one's id).
    int indexOf (std::uint32_t id) const noexcept;
    std::uint32_t idOf (int index) const noexcept;

    ValueRecord values;
    // The programs the host picked through the controller, which it may pass in a block's input queue as well.
    Echoes programs;

    // The controller made for this processor, from its connection until it is terminated.
    void link (Controller& controller);
    void unlink (Controller& controller);
    // The framework's edit controller behind one that ended: kept as long as the processor, since the framework's
    // component goes on telling it of the program and bypass values a block's input queue brings.
    void retire (Steinberg::FUnknown& frameworksController);
    // The editor selected a program: told through the controller on the host's UI thread; with the next block where
    // that cannot be.
    void selected (const std::vector<std::uint8_t>& changed);
    void programListMayHaveChanged();

    // Whether the host's transport plays, as its last block said, while blocks run.
    bool playing() const noexcept { return transportPlays.load(); }
    // Whether the host made the plug-in active (it may run blocks).
    bool active() const noexcept { return isActive.load(); }
    void activated (bool yes) noexcept;
    // The host stopped processing: no block says the transport plays until one comes again.
    void blocksStop() noexcept { transportPlays.store (false); }

    // The program parameter's normalised values, one step per program of a list this long, as the framework's wrapper
    // maps them.
    static int programAt (double normalised, int numPrograms) noexcept;
    static double normalisedOf (int program, int numPrograms) noexcept;

    // Audio thread, as a block arrives: the program and the parameters its input queue brings, by index (the program
    // as its normalised value, or a negative value for none).
    double blockArrives (const Steinberg::Vst::IParameterChanges* queue, bool transportPlaying) noexcept;
    // Audio thread, at the block's end: each parameter its queue brought.
    template <typename Use> void forEachQueued (Use&& use) const noexcept
    {
        for (size_t word = 0; word < queued.size(); ++word)
            for (auto bits = queued[word]; bits != 0; bits &= bits - 1)
                use ((int)(word * 64) + __builtin_ctzll (bits));
    }

private:
    template <typename Call> void withController (Call&& call);

    std::vector<std::pair<std::uint32_t, int>> byId;
    std::vector<std::uint32_t> ids;
    std::mutex linkLock;
    Controller* linked = nullptr;
    std::vector<Steinberg::IPtr<Steinberg::FUnknown>> retired;
    std::atomic<bool> transportPlays{false}, isActive{false};
    // The audio thread's own.
    std::vector<std::uint64_t> queued;
};
} // namespace vesk

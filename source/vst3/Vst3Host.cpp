/*
 * Maps between the processor's parameter indices and VST3 parameter ids, reads each block's
 * incoming parameter changes, converts the program parameter between normalised values and program
 * numbers, and holds the link to the current controller. A controller is linked and unlinked under
 * linkLock, and withController lends it to calls made outside that lock. Through linkTo, an
 * application context answering ProcessorLink's iid is handed the processor.
 */
#include "vst3/Vst3Host.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>

namespace vesk
{
// The interface id linkTo asks the application context for.
const Steinberg::TUID Vst3Host::ProcessorLink::iid = {'B', 'r', 'e', 'n', 'n', 'i', 'k', 'P',
                                                      'r', 'o', 'c', 'e', 's', 's', 'o', 'r'};

void Vst3Host::linkTo (Steinberg::FUnknown* context, juce::AudioProcessor& processor)
{
    void* link = nullptr;
    // A null context, or one that does not answer this id, is left alone.
    if (context == nullptr || context->queryInterface (ProcessorLink::iid, &link) != Steinberg::kResultOk ||
        link == nullptr)
        return;
    static_cast<ProcessorLink*> (link)->processorIs (processor);
    // Gives back the reference the query added.
    static_cast<ProcessorLink*> (link)->release();
}

Vst3Host::Vst3Host (juce::AudioProcessor& processor, std::uint64_t clockStart)
    : values (processor, clockStart)
    , queued ((size_t)((processor.getParameters().size() + 63) / 64))
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        // As the wrapper makes them (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS): the id's hash, without its top bit.
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (i));
        // A parameter without an id string gets id 0.
        const auto id = withId != nullptr ? (std::uint32_t)withId->paramID.hashCode() & 0x7fffffffu : 0u;
        ids.push_back (id);
        byId.emplace_back (id, i);
    }
    // Sorted by id, then index, for the binary search in indexOf.
    std::sort (byId.begin(), byId.end());
}

int Vst3Host::indexOf (std::uint32_t id) const noexcept
{
    // Pairing the id with -1, below every index, finds its first entry: where ids repeat, as 0
    // does for several parameters without one, the lowest index wins; an unknown id gives -1.
    const auto found = std::lower_bound (byId.begin(), byId.end(), std::make_pair (id, -1));
    return found != byId.end() && found->first == id ? found->second : -1;
}

std::uint32_t Vst3Host::idOf (int index) const noexcept
{
    // An index out of range gives 0.
    return juce::isPositiveAndBelow (index, (int)ids.size()) ? ids[(size_t)index] : 0u;
}

void Vst3Host::activated (bool yes) noexcept
{
    isActive.store (yes);
    if (!yes)
        blocksStop();
}

int Vst3Host::programAt (double normalised, int numPrograms) noexcept
{
    const int steps = juce::jmax (1, numPrograms - 1);
    // Spreads the normalised range evenly over the programs: with 5 programs steps is 4, so 0.5
    // times 5 gives 2.5, truncated to program 2, and 1.0 gives 5, clamped to 4.
    return juce::jlimit (0, steps, (int)(juce::jlimit (0.0, 1.0, normalised) * (steps + 1)));
}

double Vst3Host::normalisedOf (int program, int numPrograms) noexcept
{
    // The inverse: program 2 of 5 gives 2 / 4 = 0.5, which programAt maps back to 2.
    return juce::jlimit (0.0, 1.0, (double)program / juce::jmax (1, numPrograms - 1));
}

void Vst3Host::link (Controller& controller)
{
    const std::lock_guard<std::mutex> guard (linkLock);
    linked = &controller;
}

void Vst3Host::unlink (Controller& controller)
{
    const std::lock_guard<std::mutex> guard (linkLock);
    // Only the controller still linked is cleared, so an older one's unlink leaves a newer link in
    // place.
    if (linked == &controller)
        linked = nullptr;
}

void Vst3Host::retire (Steinberg::FUnknown& frameworksController)
{
    const std::lock_guard<std::mutex> guard (linkLock);
    retired.emplace_back (&frameworksController);
}

template <typename Call> void Vst3Host::withController (Call&& call)
{
    Controller* controller = nullptr;
    {
        const std::lock_guard<std::mutex> guard (linkLock);
        controller = linked;
        if (controller != nullptr)
            controller->keep();
    }
    // The controller is kept while linkLock is held, and the call runs after the lock is released;
    // it gets nullptr when none is linked.
    call (controller);
    if (controller != nullptr)
        controller->letGo();
}

void Vst3Host::selected (const std::vector<std::uint8_t>& changed)
{
    withController (
        [&] (Controller* controller)
        {
            if (controller != nullptr)
                controller->tellSelected (changed);
            else
                for (size_t i = 0; i < changed.size(); ++i)
                    if (changed[i] != 0)
                        values.reportWithNextBlock ((int)i);
        });
}

void Vst3Host::programListMayHaveChanged()
{
    withController (
        [] (Controller* controller)
        {
            if (controller != nullptr)
                controller->tellProgramList();
        });
}

double Vst3Host::blockArrives (const Steinberg::Vst::IParameterChanges* queue, bool transportPlaying) noexcept
{
    transportPlays.store (transportPlaying);
    // Bits for this block only: one per parameter index found in the queue.
    std::fill (queued.begin(), queued.end(), 0);
    double program = -1.0;
    // The SDK declares these calls without const.
    auto* changes = const_cast<Steinberg::Vst::IParameterChanges*> (queue);
    // A null queue means no changes: n is 0 and program stays -1.
    for (Steinberg::int32 i = 0, n = changes != nullptr ? changes->getParameterCount() : 0; i < n; ++i)
    {
        auto* points = changes->getParameterData (i);
        if (points == nullptr)
            continue;
        const auto id = points->getParameterId();
        if (id == programId)
        {
            Steinberg::int32 offset = 0;
            Steinberg::Vst::ParamValue value = 0.0;
            // Only the last point of the program's queue counts, clamped to 0..1; -1 is returned
            // when the block brings no program change.
            if (points->getPoint (points->getPointCount() - 1, offset, value) == Steinberg::kResultTrue)
                program = juce::jlimit (0.0, 1.0, value);
        }
        else if (const int index = indexOf (id); index >= 0)
            queued[(size_t)index / 64] |= std::uint64_t{1} << (index % 64);
    }
    return program;
}
} // namespace vesk

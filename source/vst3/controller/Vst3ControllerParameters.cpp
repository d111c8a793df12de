#include "vst3/controller/Vst3ControllerParameters.h"

#include "vst3/FrameworkListeners.h"
#include "vst3/PrivateMember.h"
#include "vst3/controller/ComponentStateAnswer.h"
#include "vst3/controller/WrapperProgramParameter.h"

#include <cstring>

namespace vesk
{
using namespace Steinberg;

namespace
{
struct ControllerParameters
{
    using Member = Vst::ParameterContainer Vst::EditController::*;
    friend Member reach (ControllerParameters);
};
struct ContainerEntries
{
    using Member = std::vector<IPtr<Vst::Parameter>>* Vst::ParameterContainer::*;
    friend Member reach (ContainerEntries);
};
template struct PrivateMember<ControllerParameters, &Vst::EditController::parameters>;
template struct PrivateMember<ContainerEntries, &Vst::ParameterContainer::params>;
} // namespace

namespace
{
// Reports a block made that the host has not handed back yet, kept per parameter: a host may hand back an older one
// after a newer one.
constexpr int reportsKept = 4;

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

std::uint64_t stamped (float value, std::uint32_t at) noexcept
{
    return (std::uint64_t{bitsOf (value)} << 32) | at;
}

std::uint32_t timeOf (std::uint64_t stampedValue) noexcept
{
    return (std::uint32_t) (stampedValue & 0xffffffffu);
}

std::uint32_t bitsIn (std::uint64_t stampedValue) noexcept
{
    return (std::uint32_t) (stampedValue >> 32);
}

float valueOf (std::uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String textOf (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

// One of the processor's values in the controller. The wrapper's own parameter stays inside it for what the wrapper
// does with a value the host sets (it passes it on to the processor while the transport stands) and for the texts.
class Vst3ControllerParameters::Value : public Vst::Parameter
{
public:
    Value (Vst3ControllerParameters& o, int i, IPtr<Vst::Parameter> w)
        : Parameter (w->getInfo())
        , owner (o)
        , index (i)
        , wrappers (std::move (w))
    {
        valueNormalized = wrappers->getNormalized();
        precision = wrappers->getPrecision();
    }

    bool setNormalized (Vst::ParamValue value) override { return owner.hostSets (index, value); }

    void toString (Vst::ParamValue value, Vst::String128 text) const override { wrappers->toString (value, text); }
    bool fromString (const Vst::TChar* text, Vst::ParamValue& value) const override
    {
        return wrappers->fromString (text, value);
    }
    Vst::ParamValue toPlain (Vst::ParamValue value) const override { return wrappers->toPlain (value); }
    Vst::ParamValue toNormalized (Vst::ParamValue value) const override { return wrappers->toNormalized (value); }

    // The controller holds the value; nothing else hears of it.
    void hold (Vst::ParamValue value)
    {
        wrappers->Parameter::setNormalized (value);
        Parameter::setNormalized (value);
    }

    // The host's own value, as the wrapper takes it.
    bool pass (Vst::ParamValue value)
    {
        const bool changed = wrappers->setNormalized (value);
        Parameter::setNormalized (value);
        return changed;
    }

private:
    Vst3ControllerParameters& owner;
    const int index;
    const IPtr<Vst::Parameter> wrappers;
};

struct Vst3ControllerParameters::Table
{
    explicit Table (int n)
        : changedAt ((size_t)n)
        , setThroughControllerAt ((size_t)n)
        , changedThroughController ((size_t)n)
        , reports ((size_t)(n * reportsKept))
        , toldHost ((size_t)n)
        , nextReport ((size_t)n)
        , pending ((size_t)((n + 63) / 64))
    {
    }

    std::uint32_t tick() noexcept { return ++clock; }

    std::atomic<std::uint32_t> clock{0};
    // When the value last changed on the audio thread, and when the host last set it through the controller.
    std::vector<std::atomic<std::uint32_t>> changedAt, setThroughControllerAt;
    std::atomic<std::uint32_t> lastBlockEndedAt{0};
    // The last value the host changed the processor's to through the controller, and reports a block made: the value's
    // bits above, the time below; 0 for none.
    std::vector<std::atomic<std::uint64_t>> changedThroughController, reports;
    // The value the host was last told as the controller's own edit, until it sets the parameter; bits as above.
    std::vector<std::atomic<std::uint64_t>> toldHost;
    std::vector<std::atomic<std::uint32_t>> nextReport;
    // One bit per parameter changed on the audio thread and not taken into the controller yet.
    std::vector<std::atomic<std::uint64_t>> pending;
    std::atomic<int> blockProgram{-1};
};

Vst3ControllerParameters::Vst3ControllerParameters (juce::AudioProcessor& p, const Options& o)
    : processor (p)
    , options (o)
    , count (p.getParameters().size())
    , table (std::make_unique<Table> (count))
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

Vst3ControllerParameters::~Vst3ControllerParameters()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

bool Vst3ControllerParameters::install (int currentProgram, int numPrograms)
{
    auto* found = FrameworkListeners::vst3Controller (processor);
    if (found == nullptr)
        return false;
    if (statesAnswered.load())
        ComponentStateAnswer::giveTo (*found);
    auto* editController = static_cast<Vst::EditController*> (found);
    if (editController == installedIn)
        return true;
    // Another controller than the one ours took over (a host that makes it again): what we held was its.
    installedIn = nullptr;

    auto* entries = (editController->*reach (ControllerParameters{})).*reach (ContainerEntries{});
    const auto& parameters = processor.getParameters();
    // The wrapper lists the processor's parameters first, in their order, then its own: bypass, the program, the MIDI
    // controllers. Until it has made them (as the halves connect) there is nothing to take the place of.
    if (entries == nullptr || (int)entries->size() <= count)
        return false;
    for (int i = 0; i < count; ++i)
        if ((*entries)[(size_t)i] == nullptr ||
            textOf ((*entries)[(size_t)i]->getInfo().title) != parameters.getUnchecked (i)->getName (128))
            return false;
    int programAt = -1;
    for (size_t i = (size_t)count; i < entries->size() && programAt < 0; ++i)
        if ((*entries)[i] != nullptr && ((*entries)[i]->getInfo().flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            programAt = (int)i;
    // The wrapper makes its program parameter after the others, asking the processor for the current program as it
    // does.
    if (programAt < 0 && numPrograms > 1)
        return false;

    values.assign ((size_t)count, nullptr);
    for (int i = 0; i < count; ++i)
    {
        auto& entry = (*entries)[(size_t)i];
        replaced.push_back (entry);
        auto* value = new Value (*this, i, entry);
        values[(size_t)i] = value;
        entry = IPtr<Vst::Parameter> (value, false);
    }
    programParameter = nullptr;
    if (programAt >= 0)
    {
        auto& entry = (*entries)[(size_t)programAt];
        replaced.push_back (entry);
        auto info = entry->getInfo();
        if (!programAutomatable.load())
            info.flags &= ~Vst::ParameterInfo::kCanAutomate;
        programParameter = new Vst3ProgramParameter (processor, info);
        programParameter->fitTo (numPrograms);
        programParameter->hold (currentProgram);
        entry = IPtr<Vst::Parameter> (programParameter, false);
    }
    if (auto* queued = WrapperProgramParameter::find (*editController, processor))
        queued->addListener (&queuedProgram);
    installedIn = editController;
    return true;
}

bool Vst3ControllerParameters::fitProgramList (int numPrograms)
{
    return connected() != nullptr && programParameter != nullptr && programParameter->fitTo (numPrograms);
}

Vst::IEditController* Vst3ControllerParameters::controller() const
{
    return connected();
}

Vst::EditController* Vst3ControllerParameters::connected() const
{
    if (installedIn == nullptr)
        return nullptr;
    // The wrapper's controller leaves the processor's listeners as the host ends it.
    return FrameworkListeners::vst3Controller (processor) == static_cast<Vst::IEditController*> (installedIn)
               ? installedIn
               : nullptr;
}

// Every change the processor's values go through: the controller takes those made elsewhere than through it (by a
// block, by the block's input queue, quietly by a program) at the next host call; those it holds already change
// nothing there.
void Vst3ControllerParameters::parameterValueChanged (int index, float)
{
    if (!juce::isPositiveAndBelow (index, count))
        return;
    table->changedAt[(size_t)index].store (table->tick());
    table->pending[(size_t)index / 64].fetch_or (std::uint64_t{1} << (index % 64));
}

void Vst3ControllerParameters::QueuedProgram::parameterValueChanged (int, float value)
{
    if (owner.options.pickedInQueue == nullptr || owner.programParameter == nullptr)
        return;
    // As the host meant it: one step per program of the list it was given.
    const int steps = owner.programParameter->numSteps();
    const int program = juce::jlimit (0, steps, (int)(juce::jlimit (0.0f, 1.0f, value) * (float)(steps + 1)));
    if (!owner.programParameter->isStaleEcho (program))
        owner.options.pickedInQueue (owner.options.context, program);
}

void Vst3ControllerParameters::reportedByBlock (int index, float value) noexcept
{
    if (!juce::isPositiveAndBelow (index, count))
        return;
    const auto at = table->tick();
    const auto slot = table->nextReport[(size_t)index].fetch_add (1) % (std::uint32_t)reportsKept;
    table->reports[(size_t)(index * reportsKept) + slot].store (stamped (value, at));
}

void Vst3ControllerParameters::programChangedByBlock (int program) noexcept
{
    table->blockProgram.store (program);
}

void Vst3ControllerParameters::blockEnded() noexcept
{
    table->lastBlockEndedAt.store (table->tick());
}

void Vst3ControllerParameters::forEachChangedSinceTheLastBlock (
    const std::function<void (int index, float value)>& use) const
{
    const auto since = table->lastBlockEndedAt.load();
    for (int i = 0; i < count; ++i)
        if (const auto change = table->changedThroughController[(size_t)i].load(); timeOf (change) > since)
            use (i, valueOf (bitsIn (change)));
}

bool Vst3ControllerParameters::handedBack (int index, float value, std::uint32_t& reportedAt) noexcept
{
    auto* first = &table->reports[(size_t)(index * reportsKept)];
    reportedAt = 0;
    for (int i = 0; i < reportsKept; ++i)
    {
        const auto report = first[i].load();
        const auto at = timeOf (report);
        if (at != 0 && bitsIn (report) == bitsOf (value) && at > reportedAt)
            reportedAt = at;
    }
    if (reportedAt == 0)
        return false;
    // That report and every older one are handed back.
    for (int i = 0; i < reportsKept; ++i)
        if (auto report = first[i].load(); timeOf (report) <= reportedAt)
            first[i].compare_exchange_strong (report, 0);
    return true;
}

bool Vst3ControllerParameters::hostSets (int index, double normalised)
{
    auto* value = values[(size_t)index];
    const double wanted = juce::jlimit (0.0, 1.0, normalised);
    // A host that sets values on a thread that runs blocks gets nothing that waits there.
    if (!onAudioThread())
        takeBlockChanges();

    const float current = processor.getParameters().getUnchecked (index)->getValue();
    std::uint32_t reportedAt = 0;
    const bool reported = handedBack (index, (float)wanted, reportedAt);
    if ((float)wanted == current)
    {
        table->setThroughControllerAt[(size_t)index].store (table->tick());
        value->hold (wanted);
        if (toldOtherThan (index, (float)wanted) || reported)
            tellHost (index, wanted);
        return true;
    }
    if (reported)
    {
        // A value the processor held and has left since, for the host's own or a later block's: it goes no further.
        if (table->setThroughControllerAt[(size_t)index].load() <= reportedAt)
            value->hold (current);
        return false;
    }
    const auto at = table->tick();
    table->setThroughControllerAt[(size_t)index].store (at);
    table->changedThroughController[(size_t)index].store (stamped ((float)wanted, at));
    const bool passed = value->pass (wanted);
    // A host whose dispatcher hands the controller values its other threads set later than it sets them in its own
    // copy (JUCE's hosting) may hand over one it set before a pick told it the program's: what plays now is the value
    // it hands over, while its copy holds the pick's.
    if (toldOtherThan (index, (float)wanted))
        tellHost (index, wanted);
    return passed;
}

bool Vst3ControllerParameters::toldOtherThan (int index, float value) noexcept
{
    const auto told = table->toldHost[(size_t)index].exchange (0);
    return told != 0 && bitsIn (told) != bitsOf (value);
}

bool Vst3ControllerParameters::takeBlockChanges()
{
    if (connected() == nullptr)
        return false;
    const auto& parameters = processor.getParameters();
    bool took = false;
    for (size_t word = 0; word < table->pending.size(); ++word)
        for (auto bits = table->pending[word].exchange (0); bits != 0; bits &= bits - 1)
        {
            const int index = (int)(word * 64) + __builtin_ctzll (bits);
            if (index >= count ||
                table->setThroughControllerAt[(size_t)index].load() > table->changedAt[(size_t)index].load())
                continue;
            const double value = parameters.getUnchecked (index)->getValue();
            if (values[(size_t)index]->getNormalized() != value)
            {
                values[(size_t)index]->hold (value);
                took = true;
            }
        }
    if (const int program = table->blockProgram.exchange (-1); program >= 0 && programParameter != nullptr)
        programParameter->hold (program);
    return took;
}

void Vst3ControllerParameters::takeEveryValue (int program)
{
    if (connected() == nullptr)
        return;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < count; ++i)
        values[(size_t)i]->hold (parameters.getUnchecked (i)->getValue());
    if (programParameter != nullptr && program >= 0)
        programParameter->hold (program);
}

void Vst3ControllerParameters::tellHostEach (const std::vector<std::uint8_t>& which)
{
    auto* handler = connected() != nullptr ? installedIn->getComponentHandler() : nullptr;
    if (handler == nullptr)
        return;
    for (size_t i = 0; i < which.size() && i < values.size(); ++i)
        if (which[i] != 0)
        {
            const auto value = values[i]->getNormalized();
            handler->performEdit (values[i]->getInfo().id, value);
            // After the edit: JUCE's hosting hands it straight back to the controller.
            table->toldHost[i].store (stamped ((float)value, table->tick()));
        }
}

void Vst3ControllerParameters::tellHost (int index, double value)
{
    if (!tellOnHandBack.load() || options.uiThread == nullptr ||
        options.uiThread->load() != juce::Thread::getCurrentThreadId())
        return;
    if (auto* handler = installedIn->getComponentHandler())
        handler->performEdit (values[(size_t)index]->getInfo().id, value);
}

namespace
{
std::unique_ptr<ControllerLink> makeControllerParameters (juce::AudioProcessor& processor,
                                                          const ControllerLink::Options& options)
{
    return std::make_unique<Vst3ControllerParameters> (processor, options);
}

[[maybe_unused]] const bool provided = ControllerLink::provide (&makeControllerParameters);
} // namespace
} // namespace vesk

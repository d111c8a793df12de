/*
 * Stands in for the wrapper's program parameter in the edit controller, mapping its normalised
 * value to one program per step, with one step fewer than the program list has entries. A host's
 * set goes through setNormalized, which records the pick in a small ring and switches the
 * processor's program, while hold only moves the value the controller shows. isStaleEcho checks a
 * program heard later from a block's queue against those recorded picks. fitTo changes the step
 * count as the list changes.
 */
#include "vst3/controller/Vst3ProgramParameter.h"

#include "vst3/ControllerLink.h"

#include <cmath>

namespace vesk
{
using namespace Steinberg;

namespace
{
void copyText (const juce::String& from, Vst::String128 to)
{
    from.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (to), sizeof (Vst::String128));
}
} // namespace

Vst3ProgramParameter::Vst3ProgramParameter (juce::AudioProcessor& p, const Vst::ParameterInfo& wrappersInfo)
    : Parameter (wrappersInfo)
    , processor (p)
{
    // At least one step, so toNormalized never divides by zero.
    steps.store (juce::jmax (1, (int)info.stepCount));
}

bool Vst3ProgramParameter::fitTo (int numPrograms)
{
    // Five programs give four steps; a list of one program or none still keeps one step.
    const int wanted = juce::jmax (1, numPrograms - 1);
    if (wanted == steps.load())
        return false;
    // Taken before the step count changes: program 3 stays 3 if the steps grow, and becomes 2 if
    // they fall to 2.
    const int program = programAt (valueNormalized);
    info.stepCount = wanted;
    steps.store (wanted);
    valueNormalized = toNormalized (juce::jmin (program, wanted));
    return true;
}

void Vst3ProgramParameter::hold (int program)
{
    // The base class's setter, so the processor's program does not change.
    Parameter::setNormalized (toNormalized (juce::jlimit (0, numSteps(), program)));
}

bool Vst3ProgramParameter::setNormalized (Vst::ParamValue value)
{
    value = juce::jlimit (0.0, 1.0, value);
    const int program = programAt (value);
    const auto n = ++pickCount;
    // The pick count above the program orders the words, so a larger word is a newer pick.
    picks[n % picksKept].store ((std::uint64_t{n} << 32) | (std::uint32_t)program);
    if (program != processor.getCurrentProgram())
    {
        const ControllerLink::HostPick pick;
        processor.setCurrentProgram (program);
    }
    return Parameter::setNormalized (value);
}

bool Vst3ProgramParameter::isStaleEcho (int program) noexcept
{
    std::uint64_t newest = 0;
    for (auto& pick : picks)
        newest = std::max (newest, pick.load());
    if (newest == 0)
        return false;
    const auto programOf = [] (std::uint64_t pick) { return (int)(std::uint32_t)pick; };
    // The given program is the newest pick's, so this is not a stale echo.
    if (programOf (newest) == program)
    {
        // The newest pick's own echo: the echoes of older ones came before it, or never come.
        for (auto& pick : picks)
            if (auto older = pick.load(); older != 0 && older < newest)
                pick.compare_exchange_strong (older, 0);
        return false;
    }
    // An older pick of this program is stale; clearing it lets each older pick match only once.
    for (auto& pick : picks)
        if (auto older = pick.load();
            older != 0 && older < newest && programOf (older) == program && pick.compare_exchange_strong (older, 0))
            return true;
    return false;
}

int Vst3ProgramParameter::programAt (Vst::ParamValue value) const noexcept
{
    // As the wrapper's own maps values to programs, so that a host's values keep their meaning.
    const int count = numSteps();
    // With 4 steps, 0.5 gives 2.5, which is program 2; 1.0 gives 5, clamped to 4.
    return juce::jlimit (0, count, (int)(juce::jlimit (0.0, 1.0, value) * (count + 1)));
}

void Vst3ProgramParameter::toString (Vst::ParamValue value, Vst::String128 text) const
{
    copyText (processor.getProgramName (juce::roundToInt (juce::jlimit (0.0, 1.0, value) * numSteps())), text);
}

bool Vst3ProgramParameter::fromString (const Vst::TChar* text, Vst::ParamValue& value) const
{
    const juce::String name (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    // Only programs the steps reach are matched, and the first name that matches wins.
    for (int i = 0, n = juce::jmin (processor.getNumPrograms(), numSteps() + 1); i < n; ++i)
        if (processor.getProgramName (i) == name)
        {
            value = toNormalized (i);
            return true;
        }
    return false;
}

Vst::ParamValue Vst3ProgramParameter::toPlain (Vst::ParamValue value) const
{
    return programAt (value);
}

Vst::ParamValue Vst3ProgramParameter::toNormalized (Vst::ParamValue program) const
{
    // Program 2 of 4 steps gives 0.5, which programAt maps back to 2.
    return juce::jlimit (0.0, 1.0, program / numSteps());
}
} // namespace vesk

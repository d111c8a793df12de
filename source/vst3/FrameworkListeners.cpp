/*
 * Reaches the private listener lists and locks of juce::AudioProcessor and
 * juce::AudioProcessorParameter through PrivateMember instantiations, then calls those listeners
 * directly: tryTell tells both lists only while each lock can be had at once, and setQuietly sets
 * the value and tells only the parameter's own list.
 */
#include "vst3/FrameworkListeners.h"

#include "vst3/PrivateMember.h"

namespace vesk
{
namespace
{
// Each tag fixes the member-pointer type it stands for; reach, declared as a friend of the tag, is
// how the code below gets that member pointer.
struct ProcessorListeners
{
    using Member = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;
    friend Member reach (ProcessorListeners);
};
struct ProcessorListenerLock
{
    using Member = juce::CriticalSection juce::AudioProcessor::*;
    friend Member reach (ProcessorListenerLock);
};
struct ParameterListeners
{
    using Member = juce::Array<juce::AudioProcessorParameter::Listener*> juce::AudioProcessorParameter::*;
    friend Member reach (ParameterListeners);
};
struct ParameterListenerLock
{
    using Member = juce::CriticalSection juce::AudioProcessorParameter::*;
    friend Member reach (ParameterListenerLock);
};
// Explicit instantiations may name private members, which is why the member pointers are taken
// here.
template struct PrivateMember<ProcessorListeners, &juce::AudioProcessor::listeners>;
template struct PrivateMember<ProcessorListenerLock, &juce::AudioProcessor::listenerLock>;
template struct PrivateMember<ParameterListeners, &juce::AudioProcessorParameter::listeners>;
template struct PrivateMember<ParameterListenerLock, &juce::AudioProcessorParameter::listenerLock>;
} // namespace

bool FrameworkListeners::tryTell (juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter,
                                  float normalised) noexcept
{
    const int index = parameter.getParameterIndex();
    {
        // A busy lock returns false before anyone is told, so the caller may retry without any
        // listener having heard twice.
        const juce::ScopedTryLock guard (parameter.*reach (ParameterListenerLock{}));
        if (!guard.isLocked())
            return false;
        const auto& listeners = parameter.*reach (ParameterListeners{});
        // Counting down from the end keeps the remaining indexes valid if a listener removes
        // itself; null entries are skipped.
        for (int i = listeners.size(); --i >= 0;)
            if (auto* listener = listeners[i])
                listener->parameterValueChanged (index, normalised);
    }
    // If this lock is busy, the parameter's listeners have already heard the value, so a retry
    // tells them a second time.
    const juce::ScopedTryLock guard (processor.*reach (ProcessorListenerLock{}));
    if (!guard.isLocked())
        return false;
    const auto& listeners = processor.*reach (ProcessorListeners{});
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->audioProcessorParameterChanged (&processor, index, normalised);
    return true;
}

void FrameworkListeners::setQuietly (juce::AudioProcessorParameter& parameter, float normalised)
{
    // Set before the lock is taken, so each listener told below already reads the new value.
    parameter.setValue (normalised);
    // As the framework tells them, under the parameter's lock.
    const juce::ScopedLock guard (parameter.*reach (ParameterListenerLock{}));
    const auto& listeners = parameter.*reach (ParameterListeners{});
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->parameterValueChanged (parameter.getParameterIndex(), normalised);
}
} // namespace vesk

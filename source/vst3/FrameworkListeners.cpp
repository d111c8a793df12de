#include "vst3/FrameworkListeners.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vesk
{
namespace
{
// An explicit instantiation may name a private member; the friend function hands the pointer to it on.
template <typename Tag, typename Tag::Member member> struct Reach
{
    friend typename Tag::Member reach (Tag) { return member; }
};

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
template struct Reach<ProcessorListeners, &juce::AudioProcessor::listeners>;
template struct Reach<ProcessorListenerLock, &juce::AudioProcessor::listenerLock>;
template struct Reach<ParameterListeners, &juce::AudioProcessorParameter::listeners>;
template struct Reach<ParameterListenerLock, &juce::AudioProcessorParameter::listenerLock>;
} // namespace

Steinberg::Vst::IEditController* FrameworkListeners::vst3Controller (juce::AudioProcessor& processor)
{
    const juce::ScopedLock guard (processor.*reach (ProcessorListenerLock{}));
    for (auto* listener : processor.*reach (ProcessorListeners{}))
        if (auto* controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
            return controller;
    return nullptr;
}

bool FrameworkListeners::tryWithVst3Controller (juce::AudioProcessor& processor, Use use, void* context) noexcept
{
    const juce::ScopedTryLock guard (processor.*reach (ProcessorListenerLock{}));
    if (!guard.isLocked())
        return false;
    for (auto* listener : processor.*reach (ProcessorListeners{}))
        if (auto* controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
            use (*controller, *listener, context);
    return true;
}

bool FrameworkListeners::reportEveryValueToVst3 (juce::AudioProcessor& processor) noexcept
{
    return tryWithVst3Controller (
        processor,
        [] (Steinberg::Vst::IEditController&, juce::AudioProcessorListener& wrapper, void* context)
        {
            auto& p = *static_cast<juce::AudioProcessor*> (context);
            for (auto* parameter : p.getParameters())
                wrapper.audioProcessorParameterChanged (&p, parameter->getParameterIndex(), parameter->getValue());
        },
        &processor);
}

void FrameworkListeners::setQuietly (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    // As the framework tells them, under the parameter's lock.
    const juce::ScopedLock guard (parameter.*reach (ParameterListenerLock{}));
    const auto& listeners = parameter.*reach (ParameterListeners{});
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->parameterValueChanged (parameter.getParameterIndex(), normalised);
}
} // namespace vesk

#include "processor/Vst3HostLink.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vesk
{
namespace
{
// The framework keeps a processor's listeners to itself, and the VST3 wrapper's edit controller is one of them. An
// explicit instantiation may name a private member; the friend function hands the pointer to it on.
template <typename Tag, typename Tag::Member member> struct Reach
{
    friend typename Tag::Member reach (Tag) { return member; }
};

struct Listeners
{
    using Member = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;
    friend Member reach (Listeners);
};
struct ListenerLock
{
    using Member = juce::CriticalSection juce::AudioProcessor::*;
    friend Member reach (ListenerLock);
};
template struct Reach<Listeners, &juce::AudioProcessor::listeners>;
template struct Reach<ListenerLock, &juce::AudioProcessor::listenerLock>;

Steinberg::Vst::IEditController* editControllerOf (juce::AudioProcessor& processor)
{
    const juce::ScopedLock guard (processor.*reach (ListenerLock{}));
    for (auto* listener : processor.*reach (Listeners{}))
        if (auto* controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
            return controller;
    return nullptr;
}
} // namespace

Vst3HostLink::~Vst3HostLink()
{
    setHandler (nullptr);
}

void Vst3HostLink::setHandler (Steinberg::FUnknown* newHandler)
{
    if (newHandler != nullptr)
        newHandler->addRef();
    if (auto* old = handler.exchange (newHandler))
        old->release();
}

bool Vst3HostLink::tellValuesChanged (juce::AudioProcessor& processor) const
{
    // The wrapper hands over the handler it holds as an IComponentHandler, seen as its FUnknown base.
    auto* host = static_cast<Steinberg::Vst::IComponentHandler*> (handler.load());
    auto* controller = host != nullptr ? editControllerOf (processor) : nullptr;
    if (controller == nullptr)
        return false;

    for (auto* parameter : processor.getParameters())
    {
        const auto id = static_cast<Steinberg::Vst::ParamID> (idOf (*parameter));
        const auto value = static_cast<Steinberg::Vst::ParamValue> (parameter->getValue());
        if (controller->getParamNormalized (id) != value)
            controller->setParamNormalized (id, value);
    }
    host->restartComponent (Steinberg::Vst::kParamValuesChanged);
    return true;
}

void Vst3HostLink::tellProcessorListeners (juce::AudioProcessor& processor)
{
    auto& lock = processor.*reach (ListenerLock{});
    const auto& listeners = processor.*reach (Listeners{});
    // As the framework does it: each listener is looked up under the lock and called outside it.
    const auto listenerAt = [&] (int i) -> juce::AudioProcessorListener*
    {
        const juce::ScopedLock guard (lock);
        return listeners[i];
    };
    const auto count = [&]
    {
        const juce::ScopedLock guard (lock);
        return listeners.size();
    };
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        for (int i = count(); --i >= 0;)
            if (auto* listener = listenerAt (i))
                listener->audioProcessorParameterChanged (&processor, parameter->getParameterIndex(), value);
    }
}

juce::uint32 Vst3HostLink::idOf (const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    const auto text = withId != nullptr ? withId->getParameterID() : juce::String (parameter.getParameterIndex());
    return static_cast<juce::uint32> (text.hashCode()) & 0x7fffffffu;
}
} // namespace vesk

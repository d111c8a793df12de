#pragma once

namespace Steinberg::Vst
{
class IEditController;
}

namespace vesk
{
// JUCE 7.0.5's edit controller takes every value, and the program, from the processor when the host hands it the
// component's state, then answers kNotImplemented (the SDK's base class's answer). A host may learn a state's values
// from that answer alone: Ardour reads every value from the controller only where it answers kResultOk, and is never
// asked to (HostFamily::neverAskToReadEveryValue). Given the answer, the controller answers kResultOk for a state it
// took; every other call of it is the wrapper's own.
class ComponentStateAnswer
{
public:
    // On a host thread, while no other thread calls the controller (as the two halves connect). The controller must be
    // the wrapper's: the first one given fixes the class every later one must be of. Giving it again changes nothing.
    // Whether the controller answers so now.
    static bool giveTo (Steinberg::Vst::IEditController& controller);
};
} // namespace vesk

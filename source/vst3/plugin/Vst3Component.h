#pragma once

#include "vst3/plugin/ForwardedUnitInfo.h"

#include <atomic>
#include <mutex>

class BrennikProcessor;

namespace vesk
{
// The component the host gets for the framework's: every call is the framework's, but a block first shows the
// processor what its input queue brings (a program picked there is applied before the block's values), and the
// processor learns whether blocks run and whether the host's transport plays.
class Vst3Component : public Steinberg::Vst::IComponent,
                      public Steinberg::Vst::IAudioProcessor,
                      public ForwardedUnitInfo,
                      public Steinberg::Vst::IConnectionPoint,
                      public Steinberg::Vst::IProcessContextRequirements
{
public:
    // The framework's component, which made this processor.
    Vst3Component (Steinberg::FUnknown& framework, BrennikProcessor& processor);
    virtual ~Vst3Component();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo,
                                                  Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

private:
    // With no block able to run: the framework's component takes up the connection the host made last.
    void joinWhileNoBlockRuns();

    Steinberg::IPtr<Steinberg::FUnknown> framework;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> audio;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> point;
    Steinberg::IPtr<Steinberg::Vst::IProcessContextRequirements> requirements;
    // Alive while the framework's component is: it owns it.
    BrennikProcessor& processor;
    // The framework's component reads the edit controller it is connected to in every block, twice for a mapped MIDI
    // controller, and does not expect it to change meanwhile: once it holds one, it is connected and disconnected only
    // while the plug-in is inactive. A controller the host ends and makes again while blocks run waits till then; the
    // framework's component goes on reading the ended one, which its own reference keeps.
    std::mutex connecting;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> wanted, joined;
    Steinberg::IPtr<Steinberg::Vst::IMessage> introduction;
    bool active = false;
    std::atomic<Steinberg::uint32> references{1};

    JUCE_DECLARE_NON_COPYABLE (Vst3Component)
};
} // namespace vesk

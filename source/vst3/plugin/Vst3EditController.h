#pragma once

#include "vst3/HostFamily.h"
#include "vst3/Vst3Host.h"
#include "vst3/plugin/ForwardedUnitInfo.h"

#include <atomic>
#include <vector>

class BrennikProcessor;

namespace vesk
{
// The edit controller the host gets for the framework's. The framework's describes the parameters, makes the editor
// and connects to the component; this one answers for the processor's values and the program: what it shows is what
// the processor holds (or the host's own value on its way to it), a value the host sets goes to the processor, a
// program the host picks is picked there, and the host hears of what changed on its UI thread. It keeps nothing of
// its own that a block or another controller could leave stale, and nothing of it is reached once it is terminated.
class Vst3EditController : public Steinberg::Vst::IEditController,
                           public Steinberg::Vst::IEditController2,
                           public Steinberg::Vst::IConnectionPoint,
                           public Steinberg::Vst::IMidiMapping,
                           public ForwardedUnitInfo,
                           public Steinberg::Vst::ChannelContext::IInfoListener,
                           private Vst3Host::Controller
{
public:
    explicit Vst3EditController (Steinberg::FUnknown& framework);
    virtual ~Vst3EditController();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex,
                                                    Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id,
                                                         Steinberg::Vst::ParamValue valueNormalized,
                                                         Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                         Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    Steinberg::tresult PLUGIN_API setKnobMode (Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp (Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox (Steinberg::TBool onlyCheck) override;

    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    Steinberg::tresult PLUGIN_API setChannelContextInfos (Steinberg::Vst::IAttributeList* list) override;

private:
    class Context;

    // The framework hands the processor the context given to its controller as the two connect (Context).
    void linkTo (BrennikProcessor& processor);
    void unlink();

    void tellSelected (const std::vector<std::uint8_t>& changed) override;
    void tellProgramList() override;
    void keep() noexcept override { addRef(); }
    void letGo() noexcept override { release(); }

    bool onUiThread() const noexcept;
    void pick (BrennikProcessor& processor, double value);
    void hostSets (BrennikProcessor& processor, int index, float value);
    // On the host's UI thread: the host learns the values a program changed (by index), as its family allows.
    void tellPicked (BrennikProcessor& processor, const std::vector<std::uint8_t>& changed, bool inTheHostsPick);
    void tellEach (BrennikProcessor& processor, const std::vector<std::uint8_t>& changed);
    void tell (BrennikProcessor& processor, int index, float value);

    Steinberg::IPtr<Steinberg::FUnknown> framework;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IEditController2> controller2;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> point;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> midiMapping;
    Steinberg::IPtr<Steinberg::Vst::ChannelContext::IInfoListener> channelInfo;

    Steinberg::IPtr<Context> context;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> handler;
    HostFamily family;
    std::atomic<juce::Thread::ThreadID> uiThread{nullptr};
    std::atomic<BrennikProcessor*> processor{nullptr};
    // The program names the host was last told of.
    juce::StringArray listTold;
    std::atomic<Steinberg::uint32> references{1};

    JUCE_DECLARE_NON_COPYABLE (Vst3EditController)
};
} // namespace vesk

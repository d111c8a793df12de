#include "vst3/plugin/Vst3EditController.h"

#include "processor/BrennikProcessor.h"

namespace vesk
{
using namespace Steinberg;

namespace
{
void copyText (const juce::String& from, Vst::String128 to)
{
    from.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (to), sizeof (Vst::String128));
}

juce::String textOf (const Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

juce::StringArray programNamesOf (BrennikProcessor& processor)
{
    juce::StringArray names;
    for (int i = 0, n = processor.getNumPrograms(); i < n; ++i)
        names.add (processor.getProgramName (i));
    return names;
}
} // namespace

// The application context the framework's controller is given: the host's own, which answers for it, and the way its
// processor finds this controller as the framework connects the two halves (Vst3Host::linkTo).
class Vst3EditController::Context : public Vst::IHostApplication, public Vst3Host::ProcessorLink
{
public:
    Context (Vst3EditController& o, FUnknown* hostsOwn)
        : owner (&o)
        , host (hostsOwn)
        , application (hostsOwn != nullptr ? ask<Vst::IHostApplication> (*hostsOwn) : IPtr<Vst::IHostApplication>())
    {
    }
    virtual ~Context() = default;

    // The controller was terminated: the framework may still hold this, but reaches nothing of it.
    void forget() noexcept { owner.store (nullptr); }

    void processorIs (juce::AudioProcessor& processor) override
    {
        auto* brennik = dynamic_cast<BrennikProcessor*> (&processor);
        if (auto* controller = owner.load(); controller != nullptr && brennik != nullptr)
            controller->linkTo (*brennik);
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        return application != nullptr ? application->getName (name) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override
    {
        return application != nullptr ? application->createInstance (cid, iid, obj) : kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst3Host::ProcessorLink::iid))
            *obj = static_cast<Vst3Host::ProcessorLink*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) ||
                 FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (host != nullptr)
            return host->queryInterface (iid, obj);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Vst3EditController*> owner;
    const IPtr<FUnknown> host;
    const IPtr<Vst::IHostApplication> application;
    std::atomic<uint32> references{1};
};

Vst3EditController::Vst3EditController (FUnknown& f)
    : ForwardedUnitInfo (ask<Vst::IUnitInfo> (f))
    , framework (&f)
    , controller (ask<Vst::IEditController> (f))
    , controller2 (ask<Vst::IEditController2> (f))
    , point (ask<Vst::IConnectionPoint> (f))
    , midiMapping (ask<Vst::IMidiMapping> (f))
    , channelInfo (ask<Vst::ChannelContext::IInfoListener> (f))
{
}

Vst3EditController::~Vst3EditController()
{
    unlink();
    if (context != nullptr)
        context->forget();
}

tresult PLUGIN_API Vst3EditController::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual (iid, Vst::IEditController::iid))
        return answerWith (static_cast<Vst::IEditController*> (this), controller != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IEditController2::iid))
        return answerWith (static_cast<Vst::IEditController2*> (this), controller2 != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IConnectionPoint::iid))
        return answerWith (static_cast<Vst::IConnectionPoint*> (this), point != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IMidiMapping::iid))
        return answerWith (static_cast<Vst::IMidiMapping*> (this), midiMapping != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid))
        return answerWith (static_cast<Vst::IUnitInfo*> (this), hasUnitInfo(), obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::ChannelContext::IInfoListener::iid))
        return answerWith (static_cast<Vst::ChannelContext::IInfoListener*> (this), channelInfo != nullptr, obj);
    // The framework's own interfaces, which its component asks the controller for as the two connect.
    return framework->queryInterface (iid, obj);
}

uint32 PLUGIN_API Vst3EditController::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3EditController::release()
{
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

bool Vst3EditController::onUiThread() const noexcept
{
    return uiThread.load() == juce::Thread::getCurrentThreadId();
}

tresult PLUGIN_API Vst3EditController::initialize (FUnknown* hostContext)
{
    family = HostFamily::of (hostContext);
    uiThread.store (juce::Thread::getCurrentThreadId());
    if (context != nullptr)
        context->forget();
    context = owned (new Context (*this, hostContext));
    return controller->initialize (static_cast<Vst::IHostApplication*> (context.get()));
}

tresult PLUGIN_API Vst3EditController::terminate()
{
    unlink();
    if (context != nullptr)
        context->forget();
    const auto result = controller->terminate();
    handler = nullptr;
    return result;
}

void Vst3EditController::linkTo (BrennikProcessor& p)
{
    unlink();
    listTold = programNamesOf (p);
    processor.store (&p);
    p.vst3().link (*this);
}

void Vst3EditController::unlink()
{
    if (auto* p = processor.exchange (nullptr))
    {
        p->vst3().unlink (*this);
        p->vst3().retire (*framework);
    }
}

// The host's UI thread is the one it connects the two halves on, the one it expects to be called back on.
tresult PLUGIN_API Vst3EditController::connect (Vst::IConnectionPoint* other)
{
    uiThread.store (juce::Thread::getCurrentThreadId());
    return point->connect (other);
}

tresult PLUGIN_API Vst3EditController::disconnect (Vst::IConnectionPoint* other)
{
    return point->disconnect (other);
}

tresult PLUGIN_API Vst3EditController::notify (Vst::IMessage* message)
{
    return point->notify (message);
}

// The framework's controller takes every value of the state, the ones it keeps itself (bypass) included, with the
// host's handler kept from it: nothing calls the host inside its own call. The host learns the state's values from
// the answer (Ardour reads them all when the controller says it took the state; JUCE's hosting reads them whatever
// the answer) and from the next block, which reports every one to a host that takes reports into its copy.
tresult PLUGIN_API Vst3EditController::setComponentState (IBStream* state)
{
    controller->setComponentHandler (nullptr);
    controller->setComponentState (state);
    controller->setComponentHandler (handler);
    if (auto* p = processor.load(); p != nullptr && !family.keepsNoReports())
        p->vst3().values.reportEveryValueWithNextBlock();
    return kResultOk;
}

tresult PLUGIN_API Vst3EditController::setState (IBStream* state)
{
    return controller->setState (state);
}

tresult PLUGIN_API Vst3EditController::getState (IBStream* state)
{
    return controller->getState (state);
}

int32 PLUGIN_API Vst3EditController::getParameterCount()
{
    return controller->getParameterCount();
}

tresult PLUGIN_API Vst3EditController::getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info)
{
    const auto result = controller->getParameterInfo (paramIndex, info);
    if (result != kResultOk)
        return result;
    if (info.id != Vst3Host::programId)
    {
        if (family.truncatesSteppedValues() && info.stepCount > 1)
            info.stepCount = 0;
    }
    else if (auto* p = processor.load())
    {
        // One step per program the library holds now, however long it was when the framework made its own.
        info.stepCount = juce::jmax (1, p->numProgramsForHost() - 1);
        info.defaultNormalizedValue = 0.0;
        if (family.truncatesSteppedValues())
            info.flags &= ~Vst::ParameterInfo::kCanAutomate;
    }
    return result;
}

tresult PLUGIN_API Vst3EditController::getParamStringByValue (Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                              Vst::String128 string)
{
    auto* p = processor.load();
    if (p == nullptr || id != Vst3Host::programId)
        return controller->getParamStringByValue (id, valueNormalized, string);
    copyText (p->getProgramName (Vst3Host::programAt (valueNormalized, p->numProgramsForHost())), string);
    return kResultOk;
}

tresult PLUGIN_API Vst3EditController::getParamValueByString (Vst::ParamID id, Vst::TChar* string,
                                                              Vst::ParamValue& valueNormalized)
{
    auto* p = processor.load();
    if (p == nullptr || id != Vst3Host::programId)
        return controller->getParamValueByString (id, string, valueNormalized);
    const auto name = textOf (string);
    const int count = p->numProgramsForHost();
    for (int i = 0; i < count; ++i)
        if (p->getProgramName (i) == name)
        {
            valueNormalized = Vst3Host::normalisedOf (i, count);
            return kResultOk;
        }
    return kResultFalse;
}

Vst::ParamValue PLUGIN_API Vst3EditController::normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    auto* p = processor.load();
    if (p == nullptr || id != Vst3Host::programId)
        return controller->normalizedParamToPlain (id, valueNormalized);
    return Vst3Host::programAt (valueNormalized, p->numProgramsForHost());
}

Vst::ParamValue PLUGIN_API Vst3EditController::plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plainValue)
{
    auto* p = processor.load();
    if (p == nullptr || id != Vst3Host::programId)
        return controller->plainParamToNormalized (id, plainValue);
    return Vst3Host::normalisedOf (juce::roundToInt (plainValue), p->numProgramsForHost());
}

Vst::ParamValue PLUGIN_API Vst3EditController::getParamNormalized (Vst::ParamID id)
{
    auto* p = processor.load();
    if (p == nullptr)
        return controller->getParamNormalized (id);
    if (onUiThread())
        p->selectAskedPick();
    if (id == Vst3Host::programId)
        return Vst3Host::normalisedOf (p->programForHost(), p->numProgramsForHost());
    const int index = p->vst3().indexOf (id);
    if (index < 0)
        return controller->getParamNormalized (id);
    return p->vst3().values.shown (index, p->getParameters().getUnchecked (index)->getValue());
}

tresult PLUGIN_API Vst3EditController::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    auto* p = processor.load();
    if (p == nullptr)
        return controller->setParamNormalized (id, value);
    value = juce::jlimit (0.0, 1.0, value);
    if (onUiThread())
        p->selectAskedPick();
    if (id == Vst3Host::programId)
    {
        pick (*p, value);
        return kResultOk;
    }
    const int index = p->vst3().indexOf (id);
    if (index < 0)
        return controller->setParamNormalized (id, value);
    hostSets (*p, index, (float)value);
    return kResultOk;
}

// A program the host picks: on its UI thread, selected right there and told there; on any other thread, asked for
// without waiting, and applied by the next block or the next call on the UI thread, which tell it with a block. The
// program already current (a host handing over the program a block applied, or its echo) changes nothing.
void Vst3EditController::pick (BrennikProcessor& p, double value)
{
    const int program = Vst3Host::programAt (value, p.numProgramsForHost());
    if (program == p.programForHost())
        return;
    p.vst3().programs.sent ((std::uint32_t)program);
    if (!onUiThread())
    {
        p.askForPick (program);
        return;
    }
    const auto changed = p.selectForHost (program, family.keepsNoReports());
    tellPicked (p, changed, true);
}

// A value the host sets: a report it hands back goes no further; its own value reaches the processor at once unless
// its transport plays, where the block it sends brings it (automation it plays comes that way, and the controller only
// shows it).
void Vst3EditController::hostSets (BrennikProcessor& p, int index, float value)
{
    auto& values = p.vst3().values;
    const float current = p.getParameters().getUnchecked (index)->getValue();
    const bool here = onUiThread();
    if (values.handedBack (index, value))
    {
        // A host that keeps no reports learns what plays from its hand-back, unless it set the value since.
        if (value == current && !values.hostsValueOnItsWay (index) && family.keepsNoReports() &&
            !family.handsItsValuesOverLate() && here)
            tell (p, index, value);
        return;
    }
    // A value the processor holds already (the host handing back what it was told) is none of the host's own.
    if (value != current)
    {
        values.setByHost (index, value);
        if (!p.vst3().playing())
            p.takeHostsValue (index, value, here);
    }
    if (family.keepsNoReports() && here && values.toldOtherThan (index, value))
        tell (p, index, value);
}

// A host that takes the values a block reports into its copy hears of what a pick changed with the next block too: a
// block's report of an older value, which it may take after it learnt of the pick, never has the last word.
void Vst3EditController::tellPicked (BrennikProcessor& p, const std::vector<std::uint8_t>& changed, bool inTheHostsPick)
{
    if (family.keepsNoReports())
    {
        if (inTheHostsPick)
            tellEach (p, changed);
        else if (handler != nullptr)
            handler->restartComponent (Vst::kParamValuesChanged);
        return;
    }
    for (size_t i = 0; i < changed.size(); ++i)
        if (changed[i] != 0)
            p.vst3().values.reportWithNextBlock ((int)i);
    if (family.neverAskToReadEveryValue())
    {
        if (!p.vst3().active())
            tellEach (p, changed);
    }
    else if (handler != nullptr)
        handler->restartComponent (Vst::kParamValuesChanged);
}

void Vst3EditController::tellEach (BrennikProcessor& p, const std::vector<std::uint8_t>& changed)
{
    const auto& parameters = p.getParameters();
    for (size_t i = 0; i < changed.size() && i < (size_t)parameters.size(); ++i)
        if (changed[i] != 0)
            tell (p, (int)i, parameters.getUnchecked ((int)i)->getValue());
}

void Vst3EditController::tell (BrennikProcessor& p, int index, float value)
{
    if (handler == nullptr)
        return;
    handler->performEdit (p.vst3().idOf (index), value);
    // After the edit: JUCE's hosting hands it straight back to the controller.
    p.vst3().values.told (index, value);
}

void Vst3EditController::tellSelected (const std::vector<std::uint8_t>& changed)
{
    auto* p = processor.load();
    if (p == nullptr)
        return;
    if (!onUiThread() || handler == nullptr)
    {
        for (size_t i = 0; i < changed.size(); ++i)
            if (changed[i] != 0)
                p->vst3().values.reportWithNextBlock ((int)i);
        return;
    }
    tellPicked (*p, changed, false);
    tellProgramList();
}

void Vst3EditController::tellProgramList()
{
    auto* p = processor.load();
    if (p == nullptr || handler == nullptr || !onUiThread())
        return;
    auto names = programNamesOf (*p);
    if (names == listTold)
        return;
    listTold = std::move (names);
    if (auto unitHandler = ask<Vst::IUnitHandler> (*handler))
        unitHandler->notifyProgramListChange (Vst3Host::programId, -1);
}

tresult PLUGIN_API Vst3EditController::setComponentHandler (Vst::IComponentHandler* newHandler)
{
    handler = newHandler;
    return controller->setComponentHandler (newHandler);
}

IPlugView* PLUGIN_API Vst3EditController::createView (FIDString name)
{
    return controller->createView (name);
}

tresult PLUGIN_API Vst3EditController::setKnobMode (Vst::KnobMode mode)
{
    return controller2->setKnobMode (mode);
}

tresult PLUGIN_API Vst3EditController::openHelp (TBool onlyCheck)
{
    return controller2->openHelp (onlyCheck);
}

tresult PLUGIN_API Vst3EditController::openAboutBox (TBool onlyCheck)
{
    return controller2->openAboutBox (onlyCheck);
}

tresult PLUGIN_API Vst3EditController::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                                    Vst::CtrlNumber midiControllerNumber,
                                                                    Vst::ParamID& id)
{
    return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id);
}

tresult PLUGIN_API Vst3EditController::setChannelContextInfos (Vst::IAttributeList* list)
{
    return channelInfo->setChannelContextInfos (list);
}
} // namespace vesk

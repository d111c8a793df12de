// A stand-in for the shared object that holds a host's classes, built under the name of that host's: libardour.so
// (the core library of every program built from Ardour's source), qtractor (Qtractor's program) or libcarla (Carla's,
// whose JUCE 7.0.1 hosting names its application object's class juce::VST3HostContext and makes that object its
// component handler too). The host application object a test host hands the plug-in comes from here, as the real
// host's does, while the rest is the test host's. Its name is the test host's.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>

#ifdef BRENNIK_STANDIN_JUCES
#define BRENNIK_STANDIN_CLASS VST3HostContext
namespace juce
#else
#define BRENNIK_STANDIN_CLASS StandInHostApplication
namespace
#endif
{
using namespace Steinberg;

class BRENNIK_STANDIN_CLASS : public Vst::IHostApplication
{
public:
    // handler: the host's component handler, which this object answers for as well; may be null.
    BRENNIK_STANDIN_CLASS (Vst::IHostApplication* hostsOwn, FUnknown* handler)
        : inner (hostsOwn)
        , componentHandler (handler)
    {
    }
    virtual ~BRENNIK_STANDIN_CLASS() = default;

    tresult PLUGIN_API getName (Vst::String128 name) override { return inner->getName (name); }

    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override
    {
        return inner->createInstance (cid, iid, obj);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            addRef();
            return kResultOk;
        }
        if (componentHandler != nullptr && (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid) ||
                                            FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid) ||
                                            FUnknownPrivate::iidEqual (iid, Vst::IUnitHandler_iid)))
            return componentHandler->queryInterface (iid, obj);
        return inner->queryInterface (iid, obj);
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
    IPtr<Vst::IHostApplication> inner;
    FUnknown* componentHandler;
    std::atomic<uint32> references{1};
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) Steinberg::Vst::IHostApplication*
brennikHostStandIn (Steinberg::Vst::IHostApplication* hostsOwn, Steinberg::FUnknown* handler)
{
#ifdef BRENNIK_STANDIN_JUCES
    return new juce::VST3HostContext (hostsOwn, handler);
#else
    return new StandInHostApplication (hostsOwn, handler);
#endif
}

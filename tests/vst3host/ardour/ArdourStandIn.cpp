// A stand-in for the core library of every program built from Ardour's source, built as libardour.so: the host
// application object a test host hands the plug-in comes from here, as Ardour's does from its own core, while the
// rest is the test host's. Its name is the test host's.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>

namespace
{
using namespace Steinberg;

class StandInHostApplication : public Vst::IHostApplication
{
public:
    explicit StandInHostApplication (Vst::IHostApplication* hostsOwn)
        : inner (hostsOwn)
    {
    }
    virtual ~StandInHostApplication() = default;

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
    std::atomic<uint32> references{1};
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) Steinberg::Vst::IHostApplication*
brennikArdourStandIn (Steinberg::Vst::IHostApplication* hostsOwn)
{
    return new StandInHostApplication (hostsOwn);
}

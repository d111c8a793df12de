/*
 * Forwards an edit controller's component-handler calls to the host's own handler, except the
 * request to read every value again, which becomes a flag in the shared Link for the processor's
 * side to act on. IComponentHandler2 calls go on only where the host's handler offers that
 * interface, asked anew on each call. Its own reference count starts at one and deletes it at
 * zero.
 */
#include "vst3/ReReadsAsReports.h"

namespace vesk
{
using namespace Steinberg;

ReReadsAsReports::ReReadsAsReports (Vst::IComponentHandler& h, std::shared_ptr<Link> l) noexcept
    : host (&h)
    , link (std::move (l))
{
}

ReReadsAsReports::~ReReadsAsReports()
{
    const void* self = this;
    // Clears inPlace only while it still names this handler, so a newer handler stored there in
    // the meantime stays.
    link->inPlace.compare_exchange_strong (self, nullptr);
}

tresult PLUGIN_API ReReadsAsReports::beginEdit (Vst::ParamID id)
{
    return host->beginEdit (id);
}

tresult PLUGIN_API ReReadsAsReports::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    return host->performEdit (id, value);
}

tresult PLUGIN_API ReReadsAsReports::endEdit (Vst::ParamID id)
{
    return host->endEdit (id);
}

tresult PLUGIN_API ReReadsAsReports::restartComponent (int32 flags)
{
    if ((flags & Vst::kParamValuesChanged) != 0)
    {
        link->reportDue.store (true);
        // Only that flag is taken out: with another flag, the other still reaches the host; with
        // none left, the host is not called and the call succeeds.
        flags &= ~Vst::kParamValuesChanged;
    }
    return flags != 0 ? host->restartComponent (flags) : kResultOk;
}

template <typename Call> tresult ReReadsAsReports::withHost2 (Call&& call)
{
    Vst::IComponentHandler2* host2 = nullptr;
    if (host->queryInterface (Vst::IComponentHandler2_iid, reinterpret_cast<void**> (&host2)) != kResultOk ||
        host2 == nullptr)
        return kNotImplemented;
    const auto result = call (*host2);
    // Gives back the reference queryInterface added.
    host2->release();
    return result;
}

tresult PLUGIN_API ReReadsAsReports::setDirty (TBool state)
{
    return withHost2 ([state] (Vst::IComponentHandler2& h) { return h.setDirty (state); });
}

tresult PLUGIN_API ReReadsAsReports::requestOpenEditor (FIDString name)
{
    return withHost2 ([name] (Vst::IComponentHandler2& h) { return h.requestOpenEditor (name); });
}

tresult PLUGIN_API ReReadsAsReports::startGroupEdit()
{
    return withHost2 ([] (Vst::IComponentHandler2& h) { return h.startGroupEdit(); });
}

tresult PLUGIN_API ReReadsAsReports::finishGroupEdit()
{
    return withHost2 ([] (Vst::IComponentHandler2& h) { return h.finishGroupEdit(); });
}

tresult PLUGIN_API ReReadsAsReports::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        *obj = static_cast<Vst::IComponentHandler*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid))
        *obj = static_cast<Vst::IComponentHandler2*> (this);
    else
        // The host's further interfaces (context menus, bus activation and the like) are its own.
        return host->queryInterface (iid, obj);
    // Both interfaces of this object count a reference here; the delegated branch above returns
    // the host's object under the host's own count.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API ReReadsAsReports::addRef()
{
    // Starts at one, the reference of whoever constructed this.
    return ++references;
}

uint32 PLUGIN_API ReReadsAsReports::release()
{
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}
} // namespace vesk

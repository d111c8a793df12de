/*
 * Implements the event list a test host fills and a plug-in reads during one process call, with
 * 512 slots allocated up front; count marks how many are in use.
 */
#include "Vst3EventList.h"

namespace vst3test
{
using namespace Steinberg;

Vst3EventList::Vst3EventList()
    : events (512)
{
}

tresult Vst3EventList::getEvent (int32 index, Vst::Event& e)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    e = events[(size_t)index];
    return kResultTrue;
}

tresult Vst3EventList::addEvent (Vst::Event& e)
{
    // Once all 512 slots are full, further events are refused with kOutOfMemory instead of growing
    // the vector.
    if ((size_t)count == events.size())
        return kOutOfMemory;
    events[(size_t)count++] = e;
    return kResultTrue;
}

tresult Vst3EventList::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IEventList::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace vst3test

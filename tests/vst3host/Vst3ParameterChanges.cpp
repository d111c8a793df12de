/*
 * Collects parameter changes for one process call in storage that is made once, so adding a change
 * never allocates. addParameterData looks up a parameter's queue by ID or claims the next unused
 * one, and that queue collects points by sample offset. clear only sets the live count back to
 * zero. A reused queue is emptied by reset when it is claimed again. queryInterface hands back the
 * object itself for its own interface or FUnknown.
 */
#include "Vst3ParameterChanges.h"

namespace vst3test
{
using namespace Steinberg;

namespace
{
// Every parameter of the plug-in, its MIDI controller parameters of a few channels included.
constexpr size_t maxParameters = 1024;
constexpr size_t maxPointsPerBlock = 64;

// Writes self for a match and null otherwise, so a caller never reads an unset pointer.
template <typename Interface> tresult answerFor (Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

// Points are sized to 64 once. addPoint then only overwrites entries, and count marks how many are
// live.
Vst3ParameterChanges::Queue::Queue()
    : points (maxPointsPerBlock)
{
}

void Vst3ParameterChanges::Queue::reset (Vst::ParamID newId)
{
    id = newId;
    // The vector keeps its size; the old points stay until they are overwritten.
    count = 0;
}

tresult Vst3ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[(size_t)index].offset;
    value = points[(size_t)index].value;
    return kResultTrue;
}

tresult Vst3ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // A later point at the same offset replaces the earlier one.
    if (count > 0 && points[(size_t)count - 1].offset == sampleOffset)
    {
        points[(size_t)count - 1].value = value;
        index = count - 1;
        return kResultTrue;
    }
    // With all 64 points live, it fails without touching index.
    if ((size_t)count == points.size())
        return kOutOfMemory;
    points[(size_t)count] = {sampleOffset, value};
    index = count++;
    return kResultTrue;
}

tresult Vst3ParameterChanges::Queue::queryInterface (const TUID iid, void** obj)
{
    return answerFor<Vst::IParamValueQueue> (this, iid, obj);
}

Vst3ParameterChanges::Vst3ParameterChanges()
    : queues (maxParameters)
{
}

void Vst3ParameterChanges::clear()
{
    // The queues keep their storage; addParameterData resets each one as it claims it.
    used = 0;
}

int32 Vst3ParameterChanges::getParameterCount()
{
    return used;
}

Vst::IParamValueQueue* Vst3ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[(size_t)index] : nullptr;
}

Vst::IParamValueQueue* Vst3ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // A linear search keeps one queue per ID within a block, and an existing one keeps its index.
    for (int32 i = 0; i < used; ++i)
        if (queues[(size_t)i].getParameterId() == id)
        {
            index = i;
            return &queues[(size_t)i];
        }
    // With all 1024 queues live it returns null and leaves index unset.
    if ((size_t)used == queues.size())
        return nullptr;
    index = used++;
    queues[(size_t)index].reset (id);
    return &queues[(size_t)index];
}

tresult Vst3ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    return answerFor<Vst::IParameterChanges> (this, iid, obj);
}
} // namespace vst3test

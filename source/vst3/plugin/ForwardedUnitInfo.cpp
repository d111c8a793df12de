/*
 * Each IUnitInfo call goes on to the framework's object held in units, with its arguments and
 * result unchanged. Nothing is cached or rewritten here, so each answer is whatever the framework
 * reports at the moment of the call.
 */
#include "vst3/plugin/ForwardedUnitInfo.h"

namespace vesk
{
using namespace Steinberg;

// The caller's reference is moved in, not added to. units is null when the pointer passed in was
// null, and hasUnitInfo reports that case.
ForwardedUnitInfo::ForwardedUnitInfo (IPtr<Vst::IUnitInfo> framework)
    : units (std::move (framework))
{
}

int32 PLUGIN_API ForwardedUnitInfo::getUnitCount()
{
    // Every forward here dereferences units without a check, so units must be non-null.
    // Vst3Component answers a query for this interface only while hasUnitInfo holds.
    return units->getUnitCount();
}

tresult PLUGIN_API ForwardedUnitInfo::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
    return units->getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API ForwardedUnitInfo::getProgramListCount()
{
    return units->getProgramListCount();
}

tresult PLUGIN_API ForwardedUnitInfo::getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info)
{
    return units->getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API ForwardedUnitInfo::getProgramName (Vst::ProgramListID listId, int32 programIndex,
                                                      Vst::String128 name)
{
    return units->getProgramName (listId, programIndex, name);
}

tresult PLUGIN_API ForwardedUnitInfo::getProgramInfo (Vst::ProgramListID listId, int32 programIndex,
                                                      Vst::CString attributeId, Vst::String128 attributeValue)
{
    return units->getProgramInfo (listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API ForwardedUnitInfo::hasProgramPitchNames (Vst::ProgramListID listId, int32 programIndex)
{
    return units->hasProgramPitchNames (listId, programIndex);
}

tresult PLUGIN_API ForwardedUnitInfo::getProgramPitchName (Vst::ProgramListID listId, int32 programIndex,
                                                           int16 midiPitch, Vst::String128 name)
{
    return units->getProgramPitchName (listId, programIndex, midiPitch, name);
}

Vst::UnitID PLUGIN_API ForwardedUnitInfo::getSelectedUnit()
{
    return units->getSelectedUnit();
}

tresult PLUGIN_API ForwardedUnitInfo::selectUnit (Vst::UnitID unitId)
{
    return units->selectUnit (unitId);
}

tresult PLUGIN_API ForwardedUnitInfo::getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                                    int32 channel, Vst::UnitID& unitId)
{
    return units->getUnitByBus (type, dir, busIndex, channel, unitId);
}

tresult PLUGIN_API ForwardedUnitInfo::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    // The stream is passed through unread, so its position and lifetime stay with the caller and
    // the framework.
    return units->setUnitProgramData (listOrUnitId, programIndex, data);
}
} // namespace vesk

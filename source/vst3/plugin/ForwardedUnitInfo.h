/*
 * The class gives a subclass the IUnitInfo half of a COM-style object by handing every unit and
 * program-list call to one framework object, fixed at construction. It holds no reference count
 * and does no interface lookup of its own. Those come from the subclass, which decides whether to
 * offer this interface at all by checking hasUnitInfo. Both Vst3Component and Vst3EditController
 * derive from it.
 */
#pragma once

#include "vst3/plugin/Vst3Sdk.h"

namespace vesk
{
// The framework's answers on units and the program list, which the module's component and edit controller each give as
// their own: the list's length and names follow the preset library as the framework asks the processor for them.
class ForwardedUnitInfo : public Steinberg::Vst::IUnitInfo
{
public:
    // framework may be null. The interface then exists in the type but must not be handed out.
    explicit ForwardedUnitInfo (Steinberg::IPtr<Steinberg::Vst::IUnitInfo> framework);

    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex,
                                                      Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::CString attributeId,
                                                  Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames (Steinberg::Vst::ProgramListID listId,
                                                        Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                       Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit (Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                                Steinberg::int32 busIndex, Steinberg::int32 channel,
                                                Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData (Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                      Steinberg::IBStream* data) override;

protected:
    // The destructor is protected, so only the deriving object's own release can destroy this
    // part. Deleting through an IUnitInfo pointer is kept out.
    ~ForwardedUnitInfo() = default;
    // This is the only guard against a null units. queryInterface in a subclass checks it before
    // it exposes this interface.
    bool hasUnitInfo() const noexcept { return units != nullptr; }

private:
    // units is const, so it is never reseated after construction, and a non-null check made once
    // stays true for the object's lifetime.
    const Steinberg::IPtr<Steinberg::Vst::IUnitInfo> units;
};
} // namespace vesk

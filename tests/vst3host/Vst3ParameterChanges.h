/*
 * Declares a host-side IParameterChanges made of a fixed set of Queue objects, each an
 * IParamValueQueue for one parameter ID. The outer object hands out pointers into its queues
 * vector, so those pointers stay valid only while it lives and until clear lets the queues be
 * claimed again. Neither class counts references.
 */
#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

namespace vst3test
{
// The parameter changes a host passes into one process call or takes out of it. Its storage is made
// up front: the audio thread only fills and clears it.
class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    Vst3ParameterChanges();

    void clear();

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    // Returning a constant means a plug-in's release never frees this, so its owner decides its
    // lifetime.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // The points of one parameter within the block.
    class Queue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Queue();
        void reset (Steinberg::Vst::ParamID newId);

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        struct Point
        {
            Steinberg::int32 offset = 0;
            Steinberg::Vst::ParamValue value = 0.0;
        };
        Steinberg::Vst::ParamID id = 0;
        // The number of live entries at the front of points, never above points.size().
        Steinberg::int32 count = 0;
        std::vector<Point> points;
    };

    // Made once with 1024 entries. Only the first used are live, and getParameterData returns null
    // past them.
    std::vector<Queue> queues;
    Steinberg::int32 used = 0;
};
} // namespace vst3test

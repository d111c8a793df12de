#pragma once

#include <pluginterfaces/vst/ivstevents.h>

#include <vector>

namespace vst3test
{
// The events a host passes into one process call. Its storage is made up front.
class Vst3EventList : public Steinberg::Vst::IEventList
{
public:
    Vst3EventList();

    void clear() { count = 0; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Steinberg::Vst::Event> events;
    Steinberg::int32 count = 0;
};
} // namespace vst3test

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <memory>

namespace vesk
{
// Stands between the VST3 wrapper's edit controller and a host that must never be asked to read every value again
// (HostFamily): every call is passed on to the host's own handler but that request, which becomes a report of every
// value with the next audio block instead.
//
// The controller holds this in place of the host's handler, and is its only owner: it lets go of this, and this of the
// host's handler, where it would have let go of the host's handler itself.
class ReReadsAsReports : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2
{
public:
    // What this shares with the processor's side, which may end before it.
    struct Link
    {
        std::atomic<bool> reportDue{false};
        // The handler in the controller's hands, while it lives.
        std::atomic<const void*> inPlace{nullptr};
    };

    ReReadsAsReports (Steinberg::Vst::IComponentHandler& host, std::shared_ptr<Link> link) noexcept;
    virtual ~ReReadsAsReports();

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    template <typename Call> Steinberg::tresult withHost2 (Call&& call);

    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> host;
    const std::shared_ptr<Link> link;
    std::atomic<Steinberg::uint32> references{1};

    JUCE_DECLARE_NON_COPYABLE (ReReadsAsReports)
};
} // namespace vesk

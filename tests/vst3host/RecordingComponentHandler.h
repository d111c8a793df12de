#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vst3test
{
// The host's IComponentHandler. It notes every call the plug-in makes on it, with the thread it came on,
// and hands each to the host on the host's UI thread (the thread that made the handler): right away when
// it came there, else when that thread next runs handlePending(), as a host queues what reaches it from a
// thread it does not know.
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler,
                                  public Steinberg::Vst::IComponentHandler2,
                                  public Steinberg::Vst::IUnitHandler
{
public:
    struct Call
    {
        std::string function;
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0; // the value of performEdit, the flags of restartComponent, setDirty's state
        bool onUiThread = false;
        bool afterTerminate = false;
        bool duringSave = false;     // while the host was inside the component's getState
        bool insideHostCall = false; // on the UI thread, inside a call the host made into the plug-in
        std::string thread;          // the calling thread's name
        long threadId = 0;           // and its kernel id
    };

    explicit RecordingComponentHandler (std::function<void (const Call&)> handle);

    // On the UI thread.
    void handlePending();
    // The plug-in was terminated: what it still asked for is dropped, and later calls are marked.
    void pluginTerminated();
    // Around the host's calls of the component's getState, on any thread.
    void saveBegins() { ++saving; }
    void saveEnds() { --saving; }
    // Around a call the host makes into the plug-in on its UI thread while it holds a lock of its own.
    void hostCallBegins() { ++hostCalls; }
    void hostCallEnds() { --hostCalls; }

    std::vector<Call> calls() const;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID unitId) override;
    // The value is the program list's id.
    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID listId,
                                                           Steinberg::int32 programIndex) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    // The host owns the handler; it outlives the plug-in.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::tresult record (const char* function, Steinberg::Vst::ParamID id, double value);

    const std::thread::id uiThread;
    const std::function<void (const Call&)> handle;
    std::atomic<bool> terminated{false};
    std::atomic<int> saving{0};
    std::atomic<int> hostCalls{0};
    mutable std::mutex lock;
    std::vector<Call> recorded;
    std::vector<Call> pending;
};
} // namespace vst3test

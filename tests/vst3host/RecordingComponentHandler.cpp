/*
 * Records each call a VST3 plug-in makes on the host's component handler and passes it to a
 * callback on the thread that built the handler. record() stamps the call with its thread and with
 * whether termination, a save or a host call was under way, then stores it. Calls from other
 * threads wait in pending until handlePending() hands them over on the UI thread. After
 * pluginTerminated(), calls are still recorded but never handed over.
 */
#include "RecordingComponentHandler.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vst3test
{
using namespace Steinberg;

namespace
{
std::string currentThreadName()
{
    // Linux thread names take at most 16 bytes with the terminator, so this buffer fits any of
    // them.
    char name[16] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}
} // namespace

// The constructing thread becomes the UI thread; calls from any other thread are queued instead of
// handled at once.
RecordingComponentHandler::RecordingComponentHandler (std::function<void (const Call&)> h)
    : uiThread (std::this_thread::get_id())
    , handle (std::move (h))
{
}

tresult RecordingComponentHandler::record (const char* function, Vst::ParamID id, double value)
{
    const bool onUiThread = std::this_thread::get_id() == uiThread;
    Call call{function,
              id,
              value,
              onUiThread,
              terminated.load(),
              saving.load() > 0,
              onUiThread && hostCalls.load() > 0,
              currentThreadName(),
              ::syscall (SYS_gettid)};
    {
        // The lock guards both lists, and handle runs after it is released, so a handler that
        // calls calls() cannot deadlock on this non-recursive mutex.
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (call);
        // Calls after termination are recorded only, neither handed over nor queued.
        if (call.afterTerminate)
            return kResultOk;
        if (!call.onUiThread)
        {
            pending.push_back (call);
            return kResultOk;
        }
    }
    handle (call);
    return kResultOk;
}

void RecordingComponentHandler::handlePending()
{
    std::vector<Call> due;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Taking the whole queue by swap keeps the lock short; calls that arrive while due is
        // handled wait for the next handlePending().
        due.swap (pending);
    }
    for (const auto& call : due)
        handle (call);
}

void RecordingComponentHandler::pluginTerminated()
{
    terminated = true;
    const std::lock_guard<std::mutex> guard (lock);
    pending.clear();
}

std::vector<RecordingComponentHandler::Call> RecordingComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Returned by copy, so the caller can read it while the plug-in keeps calling.
    return recorded;
}

tresult RecordingComponentHandler::beginEdit (Vst::ParamID id)
{
    return record ("beginEdit", id, 0.0);
}

tresult RecordingComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return record ("performEdit", id, valueNormalized);
}

tresult RecordingComponentHandler::endEdit (Vst::ParamID id)
{
    return record ("endEdit", id, 0.0);
}

tresult RecordingComponentHandler::restartComponent (int32 flags)
{
    return record ("restartComponent", 0, flags);
}

tresult RecordingComponentHandler::setDirty (TBool state)
{
    return record ("setDirty", 0, state);
}

tresult RecordingComponentHandler::requestOpenEditor (FIDString)
{
    record ("requestOpenEditor", 0, 0.0);
    return kResultFalse;
}

tresult RecordingComponentHandler::startGroupEdit()
{
    return record ("startGroupEdit", 0, 0.0);
}

tresult RecordingComponentHandler::finishGroupEdit()
{
    return record ("finishGroupEdit", 0, 0.0);
}

tresult RecordingComponentHandler::notifyUnitSelection (Vst::UnitID unitId)
{
    return record ("notifyUnitSelection", 0, unitId);
}

tresult RecordingComponentHandler::notifyProgramListChange (Vst::ProgramListID listId, int32)
{
    return record ("notifyProgramListChange", 0, listId);
}

tresult RecordingComponentHandler::queryInterface (const TUID iid, void** obj)
{
    // FUnknown maps to the IComponentHandler base, because all three bases derive from FUnknown
    // and a direct cast would be ambiguous.
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        *obj = static_cast<Vst::IComponentHandler*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        *obj = static_cast<Vst::IComponentHandler2*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IUnitHandler::iid))
        *obj = static_cast<Vst::IUnitHandler*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}
} // namespace vst3test

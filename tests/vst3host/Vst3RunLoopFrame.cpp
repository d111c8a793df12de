/*
 * Gives a Linux VST3 plug-in view a frame that keeps the plug-in's descriptor handlers and timers
 * in two vectors and dispatches them whenever the test host calls runDue. runDue polls every
 * registered descriptor without waiting and calls the handlers whose descriptors are readable,
 * hung up or in error. It then fires each timer whose due time has passed and reschedules it.
 * Registering appends an entry, and unregistering removes every entry for that handler. The frame
 * answers queries for IPlugFrame, FUnknown and IRunLoop.
 */
#include "Vst3RunLoopFrame.h"

#include <algorithm>

#include <poll.h>

namespace vst3test
{
using namespace Steinberg;

void Vst3RunLoopFrame::runDue()
{
    // A handler may register and unregister descriptors while it runs: work on a copy, and call only
    // those still registered.
    const auto watched = handlers;
    std::vector<pollfd> fds;
    for (const auto& h : watched)
        fds.push_back ({h.fd, POLLIN, 0});
    // A timeout of 0 makes poll return at once; a result of zero or an error skips handler
    // dispatch entirely.
    if (!fds.empty() && ::poll (fds.data(), fds.size(), 0) > 0)
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && stillRegistered (watched[i]))
                watched[i].handler->onFDIsSet (watched[i].fd);

    const auto now = std::chrono::steady_clock::now();
    // Iterates a copy for the same reason as the descriptors. Each due entry is looked up again in
    // the live list, so a timer removed by an earlier onTimer is skipped, and only the first live
    // entry for that handler fires.
    const auto running = timers;
    for (const auto& t : running)
        if (t.due <= now)
            for (auto& own : timers)
                if (own.handler == t.handler)
                {
                    // The next due time is counted from now, not from the old due time, so a late
                    // run never causes catch-up calls.
                    own.due = now + own.interval;
                    own.handler->onTimer();
                    break;
                }
}

// Matches both handler and descriptor, because one handler may be registered for several
// descriptors.
bool Vst3RunLoopFrame::stillRegistered (const Handler& h) const
{
    for (const auto& own : handlers)
        if (own.handler == h.handler && own.fd == h.fd)
            return true;
    return false;
}

tresult Vst3RunLoopFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // The frame grants any size and passes it straight back to the view.
    return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
}

tresult Vst3RunLoopFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    handlers.push_back ({handler, fd});
    return kResultTrue;
}

tresult Vst3RunLoopFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Removes every descriptor entry for this handler; an unknown handler still reports success.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return kResultTrue;
}

tresult Vst3RunLoopFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const std::chrono::milliseconds interval (milliseconds);
    // The first firing comes one interval after registration. A zero interval makes the timer due
    // on every runDue.
    timers.push_back ({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultTrue;
}

tresult Vst3RunLoopFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (
        std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
        timers.end());
    return kResultTrue;
}

tresult Vst3RunLoopFrame::queryInterface (const TUID iid, void** obj)
{
    // A FUnknown query resolves to the IPlugFrame base.
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        *obj = static_cast<IPlugFrame*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        *obj = static_cast<Linux::IRunLoop*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}
} // namespace vst3test

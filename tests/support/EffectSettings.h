#pragma once

#include "ParameterTreeHost.h"

namespace testsupport
{
// Every effect of the chain switched on, each with a setting that makes it audible.
inline void switchOnAllEffects (ParameterTreeHost& host)
{
    for (const char* id : {"bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
        host.set (id, 1.0f);
    host.set ("bcBitDepth", 6.0f);
    host.set ("bcRateReduce", 2.5f);
    host.set ("bcMix", 0.8f);
    host.set ("fltCutoff", 3000.0f);
    host.set ("fltResonance", 2.0f);
    host.set ("dlTime", 30.0f);
    host.set ("dlFeedback", 0.6f);
    host.set ("chDepth", 0.7f);
    host.set ("rvMix", 0.4f);
}
} // namespace testsupport

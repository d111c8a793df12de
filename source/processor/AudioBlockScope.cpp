/*
 * A per-thread counter, so nested scopes keep the thread marked until the outermost one ends.
 */
#include "processor/AudioBlockScope.h"

namespace vesk
{
namespace
{
thread_local int depth = 0;
} // namespace

AudioBlockScope::AudioBlockScope() noexcept
{
    ++depth;
}

AudioBlockScope::~AudioBlockScope()
{
    --depth;
}

bool AudioBlockScope::activeOnThisThread() noexcept
{
    return depth > 0;
}
} // namespace vesk

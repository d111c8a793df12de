/*
 * Counts open scopes per thread, so nested scopes stay active until the outermost one ends.
 */
#include "processor/ProgramChangeScope.h"

namespace vesk
{
namespace
{
thread_local int depth = 0;
} // namespace

ProgramChangeScope::ProgramChangeScope() noexcept
{
    ++depth;
}

ProgramChangeScope::~ProgramChangeScope()
{
    --depth;
}

bool ProgramChangeScope::activeOnThisThread() noexcept
{
    return depth > 0;
}
} // namespace vesk

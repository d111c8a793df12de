/*
 * Holds one pending program index in an atomic that ask overwrites and take empties. It also holds
 * a per-thread flag for block threads and a flag that is read once for values the host missed.
 */
#include "processor/ProgramRequest.h"

namespace vesk
{
namespace
{
thread_local bool rendersBlocks = false;
} // namespace

void ProgramRequest::noteBlockThread() noexcept
{
    rendersBlocks = true;
}

bool ProgramRequest::onBlockThread() noexcept
{
    return rendersBlocks;
}

void ProgramRequest::ask (int index) noexcept
{
    requested.store (index);
}

int ProgramRequest::pending() const noexcept
{
    return requested.load();
}

int ProgramRequest::take() noexcept
{
    // Reads and clears in one step, so of two takers only one gets the index.
    return requested.exchange (none);
}

std::unique_lock<std::recursive_mutex> ProgramRequest::lock()
{
    return std::unique_lock<std::recursive_mutex> (selecting);
}

void ProgramRequest::valuesChangedUnheard() noexcept
{
    unheardValues.store (true);
}

bool ProgramRequest::takeUnheardValues() noexcept
{
    return unheardValues.exchange (false);
}
} // namespace vesk

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk
{
// Reading files the user picked. Opening a FIFO (or a device) for reading can block forever,
// so the path is opened without waiting and refused unless it is a regular file.
namespace regularfile
{
// A descriptor open for reading on the regular file at the path (links followed), or -1 when
// the path is not a regular file or cannot be opened. The caller closes it.
int openForReading (const juce::File& file);

// At most maxBytes from the start of a regular file; nothing when the path is not a regular
// file or cannot be read.
std::optional<juce::MemoryBlock> readPrefix (const juce::File& file, size_t maxBytes);
} // namespace regularfile
} // namespace vesk

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk
{
// Reading files the user picked. Opening a FIFO (or a device) for reading can block forever,
// so the path is opened without waiting and refused unless it is a regular file.
namespace regularfile
{
// Whether the path (links followed) names a regular file; opens nothing.
bool isRegularFile (const juce::File& file);

// At most maxBytes from the start of a regular file; nothing when the path is not a regular
// file or cannot be read.
std::optional<juce::MemoryBlock> readPrefix (const juce::File& file, size_t maxBytes);
} // namespace regularfile
} // namespace vesk

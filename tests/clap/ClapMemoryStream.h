#pragma once

#include <cstdint>
#include <vector>

#include "clap/ClapAbi.h"

namespace vesk::test
{
// A host's state stream in memory. It can hand over at most chunkLimit bytes per call, as real
// hosts' streams may, and can be told to fail.
class ClapMemoryStream
{
public:
    explicit ClapMemoryStream (std::uint64_t chunkLimit = UINT64_MAX);

    std::vector<std::uint8_t> data;
    std::size_t readPosition = 0;
    bool failing = false;
    int calls = 0;

    clap::InputStream input{};
    clap::OutputStream output{};

private:
    std::uint64_t chunkLimit;
};
} // namespace vesk::test

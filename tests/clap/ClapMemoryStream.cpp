/*
 * Points the CLAP input and output callbacks back at this object through ctx. A read copies bytes
 * from data starting at readPosition, and a write appends bytes to data. Each call moves at most
 * chunkLimit bytes, counts itself in calls, and returns -1 whenever failing is set.
 */
#include "ClapMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace vesk::test
{
ClapMemoryStream::ClapMemoryStream (std::uint64_t limit)
    : chunkLimit (limit)
{
    input.ctx = this;
    input.read = [] (const clap::InputStream* stream, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<ClapMemoryStream*> (stream->ctx);
        ++self.calls;

        if (self.failing)
            return -1;

        // Takes the smallest of the request, the per-call cap and the bytes left, so a read at the
        // end returns 0; for example 10 bytes left, cap 4 and size 100 give 4.
        const auto n = std::min<std::uint64_t> ({size, self.chunkLimit, self.data.size() - self.readPosition});
        if (n > 0)
            std::memcpy (buffer, self.data.data() + self.readPosition, n);
        self.readPosition += n;
        return (std::int64_t)n;
    };

    output.ctx = this;
    output.write = [] (const clap::OutputStream* stream, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<ClapMemoryStream*> (stream->ctx);
        ++self.calls;

        if (self.failing)
            return -1;

        const auto n = std::min (size, self.chunkLimit);
        const auto* bytes = static_cast<const std::uint8_t*> (buffer);
        self.data.insert (self.data.end(), bytes, bytes + n);
        return (std::int64_t)n;
    };
}
} // namespace vesk::test

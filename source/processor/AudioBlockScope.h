#pragma once

namespace vesk
{
// Marks the thread that is inside an audio block, whichever thread the host renders on, while it lasts. Nothing there
// may wait or allocate: what it asks for is kept for the start of the next block.
class AudioBlockScope
{
public:
    AudioBlockScope() noexcept;
    ~AudioBlockScope();

    static bool activeOnThisThread() noexcept;

private:
    AudioBlockScope (const AudioBlockScope&) = delete;
    AudioBlockScope& operator= (const AudioBlockScope&) = delete;
};
} // namespace vesk

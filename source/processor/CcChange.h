#pragma once

namespace vesk
{
// One parameter change queued by the audio thread for the message thread.
struct CcChange
{
    const char* paramId = nullptr;
    float value = 0.0f;
    bool normalised = false;
};
} // namespace vesk

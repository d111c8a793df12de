#pragma once

#include "chipimport/ExportFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class BrennikProcessor;

namespace vesk
{

/** Plays note 72 of the live processor's current sound on a private processor and writes the held note
    and its release, trimmed after the sound ends, as a 48 kHz 16-bit stereo WAV file into the private
    export folder. Returns the file, or an empty File when none was written; `status`, when given, says
    whether the sound was too short or silent or the write failed. Runs on the calling thread. */
juce::File renderPatchToWav (BrennikProcessor& processor, const juce::String& name, ExportStatus* status = nullptr);

/** Makes the private processor that a render plays on. */
using RenderProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

/** The same render with the private processor made by `makeRenderer` and given `live`'s state. */
juce::File renderPatchToWav (juce::AudioProcessor& live, const RenderProcessorFactory& makeRenderer,
                             const juce::String& name, ExportStatus* status = nullptr);

} // namespace vesk

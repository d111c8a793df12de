/*
 * Renders one held note and its release from a copy of a live processor's state, and writes the
 * result as a 16-bit stereo WAV. renderPatchToWav loads the live state into a freshly made
 * processor. playNote drives that processor block by block through Render, which stores the output
 * and returns each block's peak. trimmedLength then decides how many frames to keep, and writeWav
 * writes them to a new export file. Each return path reports its outcome through the optional
 * status pointer.
 */
#include "chipimport/WavExport.h"

#include "processor/BrennikProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vesk
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int note = 72;
constexpr float velocity = 0.9f;
constexpr float silenceThreshold = 0.001f;
// The hold phase is at most 141 × 512 = 72192 frames. Hold, note-off and release blocks together
// could reach 471 × 512 = 241152 frames, so the output cap can end the release first.
constexpr int maxHoldBlocks = 141;
constexpr int maxReleaseBlocks = 329;
constexpr int phaseMinimumFrames = 7200;
// silentRun grows by 512 per block, so passing 14399 takes 29 silent blocks, or 14848 frames.
constexpr int silentRunToEnd = 14399;
constexpr int outputFrames = 240512;
// At 48000 Hz, 480 frames is 10 ms, 2400 is 50 ms and 7200 is 150 ms.
constexpr int shortestLastAudibleFrame = 480;
constexpr int tailFrames = 2400;

class Render
{
public:
    // Zeroes the output before any block is copied into it.
    Render() { output.clear(); }

    // Renders one block of `processor` into the output after the frames written so far; returns its peak.
    float renderBlock (juce::AudioProcessor& processor, const juce::MidiMessage* event)
    {
        // Each block starts from silence and carries at most one event, placed at sample 0.
        midi.clear();
        if (event != nullptr)
            midi.addEvent (*event, 0);

        block.clear();
        processor.processBlock (block, midi);

        // The last block is cut to fit: after 469 blocks (240128 frames), only 384 more frames are
        // copied.
        const int frames = juce::jmin (blockSize, outputFrames - written);
        for (int ch = 0; ch < numChannels; ++ch)
            output.copyFrom (ch, written, block, ch, 0, frames);
        written += frames;

        // The peak covers the whole rendered block, including any frames cut off by the cap.
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, blockSize));
        return peak;
    }

    bool full() const { return written >= outputFrames; }

    // Frames to keep: up to 2,400 frames past the last audible one, or 0 when the sound is too short.
    int trimmedLength() const
    {
        // Scans backward from the last written frame down to frame 1. Example: a last audible
        // frame of 10000 keeps 12401 frames, capped at written; a last audible frame at 480 or
        // earlier gives 0.
        for (int frame = written - 1; frame >= 1; --frame)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                if (std::abs (output.getSample (ch, frame)) > silenceThreshold)
                    return frame <= shortestLastAudibleFrame ? 0 : juce::jmin (frame + tailFrames + 1, written);
            }
        }
        return 0;
    }

    juce::AudioBuffer<float> output{numChannels, outputFrames};
    int written = 0;

private:
    juce::AudioBuffer<float> block{numChannels, blockSize};
    juce::MidiBuffer midi;
};

void playNote (juce::AudioProcessor& processor, Render& render)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, note, velocity);
    int silentRun = 0;
    // Hold phase: note-on in the first block, then blocks until more than 7200 frames have passed
    // and the silent run has passed silentRunToEnd. The earliest stop is after 29 silent blocks.
    for (int k = 0; k < maxHoldBlocks; ++k)
    {
        silentRun =
            render.renderBlock (processor, k == 0 ? &noteOn : nullptr) < silenceThreshold ? silentRun + blockSize : 0;
        if (blockSize * (k + 1) > phaseMinimumFrames && silentRun > silentRunToEnd)
            break;
    }

    const auto noteOff = juce::MidiMessage::noteOff (1, note);
    // The note-off block follows even when the hold ran all 141 blocks.
    render.renderBlock (processor, &noteOff);

    // phaseFrames counts the note-off block, and the release also stops early only after a silent
    // run of more than 14399 frames.
    int phaseFrames = blockSize;
    silentRun = 0;
    for (int k = 0; k < maxReleaseBlocks && !render.full(); ++k)
    {
        silentRun = render.renderBlock (processor, nullptr) < silenceThreshold ? silentRun + blockSize : 0;
        if (silentRun > silentRunToEnd && phaseFrames > phaseMinimumFrames)
            break;
        phaseFrames += blockSize;
    }
}

ExportStatus writeWav (const juce::AudioBuffer<float>& audio, int frames, const juce::File& file)
{
    auto stream = openExportStream (file, 32768);
    if (stream == nullptr)
        return ExportStatus::writeFailed;

    // A raw pointer is kept because ownership moves to the writer, yet the stream's status is read
    // after the final flush.
    auto* fileStream = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (fileStream, sampleRate, numChannels, 16, {}, 0));
    if (writer == nullptr)
        return ExportStatus::writeFailed;
    // Released only after the writer exists. When createWriterFor fails, stream still owns the
    // file stream and closes it on return.
    stream.release(); // the writer owns it now

    if (!writer->writeFromAudioSampleBuffer (audio, 0, frames) || !writer->flush())
        return ExportStatus::writeFailed;

    // The writer is flushed and then the stream, and the status is read before the writer is
    // reset, because resetting the writer deletes the stream.
    fileStream->flush();
    const bool ok = fileStream->getStatus().wasOk();
    writer.reset();
    return ok ? ExportStatus::written : ExportStatus::writeFailed;
}
} // namespace

juce::File renderPatchToWav (juce::AudioProcessor& live, const RenderProcessorFactory& makeRenderer,
                             const juce::String& name, ExportStatus* status)
{
    // Every return goes through report, so status is set on each path; the default File is empty.
    auto report = [status] (ExportStatus s, juce::File file = {})
    {
        if (status != nullptr)
            *status = s;
        return file;
    };

    juce::MemoryBlock state;
    live.getStateInformation (state);

    // Kept on the heap: the output buffer holds 2 × 240512 floats, about 1.9 MB.
    auto render = std::make_unique<Render>();
    {
        // The renderer lives only inside this scope, so it is destroyed before the file is
        // written.
        auto renderer = makeRenderer != nullptr ? makeRenderer() : nullptr;
        if (renderer == nullptr)
            return report (ExportStatus::writeFailed);

        // The state is loaded before prepareToPlay, at 48000 Hz with 512-frame blocks.
        renderer->setStateInformation (state.getData(), (int)state.getSize());
        renderer->prepareToPlay (sampleRate, blockSize);
        playNote (*renderer, *render);
    }

    const int length = render->trimmedLength();

    // A silent sound, or one whose last audible frame is at or before frame 480, writes no file.
    if (length == 0)
        return report (ExportStatus::nothingToWrite);

    const auto file = freshExportFile (name, "Brennik SFX", ".wav");
    if (file == juce::File())
        return report (ExportStatus::writeFailed);

    const auto result = writeWav (render->output, length, file);
    return report (result, result == ExportStatus::written ? file : juce::File());
}

juce::File renderPatchToWav (BrennikProcessor& processor, const juce::String& name, ExportStatus* status)
{
    // The private processor plays the live state and needs no user library: reading a large one
    // would cost more than the render itself.
    return renderPatchToWav (
        processor,
        []
        {
            // Without the private export folder nothing can be written anyway; the user's own
            // library then stands in rather than a folder made somewhere unplanned.
            const auto folder = exportDirectory();
            // The library path is a child folder named render-library inside the export folder.
            const auto emptyLibrary = folder != juce::File() ? folder.getChildFile ("render-library") : juce::File();
            return std::unique_ptr<juce::AudioProcessor> (new BrennikProcessor (emptyLibrary));
        },
        name, status);
}

} // namespace vesk

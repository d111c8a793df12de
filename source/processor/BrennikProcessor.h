#pragma once

#include "engine/Apu.h"
#include "engine/Arpeggiator.h"
#include "engine/DpcmSampleManager.h"
#include "engine/EffectsChain.h"
#include "engine/MidiVoiceManager.h"
#include "engine/ModernEngine.h"
#include "engine/ModernVoiceManager.h"
#include "presets/PresetManager.h"
#include "processor/ABCompare.h"
#include "processor/CcChange.h"
#include "processor/CurrentProgram.h"
#include "processor/LfoState.h"
#include "processor/SeqPlaybackState.h"
#include "processor/StepSequenceData.h"
#include "processor/WaveformBuffer.h"
#include "vst3/Vst3Host.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class BrennikProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    static constexpr int numChannels = 8;
    static constexpr int numGatedParams = 64;
    static constexpr int fadeInLength = 1024;
    // The routing parameters, one per Classic channel.
    static constexpr const char* splitRoutingIds[numChannels] = {"splitChP1",     "splitChP2",     "splitChTri",
                                                                 "splitChNoise",  "splitChDpcm",   "splitChVrc6P1",
                                                                 "splitChVrc6P2", "splitChVrc6Saw"};

    BrennikProcessor();
    // A processor whose user preset library lives in appDataFolder (the user's own when empty).
    explicit BrennikProcessor (const juce::File& appDataFolder);
    ~BrennikProcessor() override;

    // The processor last made on this thread and not taken yet, or null; taking it forgets it. The VST3 module's
    // factory takes the one the framework makes with its component.
    static BrennikProcessor* takeMadeOnThisThread() noexcept;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // The host's reset (CLAP reset, VST3 processing switched off): silences the voices and clears the
    // effect tails at the start of the next block, without the fade-out of a program change.
    void reset() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // The host's bypass: every note ends as it begins and the output stays silent; the pedal, the
    // controllers and the keyboard display go on following the host's MIDI, so that nothing the host
    // ended meanwhile sounds afterwards.
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation with its outcome: false (and nothing changed) when the bytes are not a state
    // of this plug-in, for a format that can tell its host.
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The VST3 wrapper hands the processor the application context of the edit controller connected to it.
    void setIHostApplication (Steinberg::FUnknown* host) override;

    // A VST3 host, as its edit controller and its blocks speak for it (source/vst3/plugin).
    vesk::Vst3Host& vst3() noexcept { return vst3Host; }
    // Any thread, without waiting: the program the host sees as current, one asked for and not applied yet included.
    int programForHost() const noexcept;
    // The number of programs, without waiting.
    int numProgramsForHost() const noexcept;
    // A program the host picks on its UI thread, selected right there; keepValuesSetSinceTheLastBlock: the values the
    // host set through the controller since the last block stay. What changed, by parameter index (empty when the
    // index is outside the list).
    std::vector<std::uint8_t> selectForHost (int index, bool keepValuesSetSinceTheLastBlock);
    // A program the host picks on any other thread, without waiting or allocating: asked for, and taken by the next
    // block's start or by selectAskedPick, whichever comes first.
    void askForPick (int index) noexcept;
    // On a thread that may wait (the host's UI thread): the program asked for, if no block took it yet, is selected
    // here; the host hears of its values with the next block.
    void selectAskedPick();
    // Audio thread, as a block arrives, before the framework applies anything of it: the input queue the host sends
    // (a program in it is applied at once, before the queue's values), and whether its transport plays.
    void blockArrives (const Steinberg::Vst::IParameterChanges* queue, bool playing) noexcept;
    // A value the host set through the edit controller reaches the parameter (its UI thread, or any other without
    // waiting).
    void takeHostsValue (int index, float normalised, bool onUiThread);

    // The current program's index in the list as it is now, or -1 once it was deleted; the host
    // is still given a valid index (getCurrentProgram).
    int findCurrentProgram();

    // Whether this thread is inside a program selection or a state restore, whose values the host hears of at once
    // when it ends.
    static bool changingProgramOnThisThread() noexcept;

    // Makes the preset at index the current program without applying it, for a preset renamed or
    // moved in the library while it was current.
    void pointCurrentProgramAt (int index);

    // Makes the routing now set on the split-channel parameters the default for presets without
    // their own split map (and for the saved state).
    void setRoutingDefaultFromCurrent();

    static void handleCCCallback (void* userData, int cc, float value);

    // Replaces the edited step data inside a write window (program change, state restore, A/B).
    void publishStepData (const std::array<vesk::StepSequenceData, numChannels>& steps);

    // Length in beats of a tempo-sync division ("1/1" ... "1/16T"); 1 beat outside 0..8.
    static double divisionToBeats (int index) noexcept;

    // Members the editor side reads and writes directly.
    std::atomic<int> stepSeqGeneration{0};
    std::array<std::atomic<int>, numChannels> seqCurrentStep{};
    vesk::ABCompare abCompare;
    std::array<std::atomic<bool>, numChannels> channelActive{};
    vesk::WaveformBuffer scopeBuffer;
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    vesk::PresetManager presetManager;

private:
    friend struct BrennikProcessorTestAccess;

    vesk::Apu apu;
    vesk::MidiVoiceManager midiVoiceManager;
    vesk::ModernEngine modernEngine;
    vesk::ModernVoiceManager modernVoiceManager;
    vesk::EffectsChain effectsChain;
    vesk::Arpeggiator arpeggiator;
    vesk::LfoState lfo;
    std::array<float, 128> noteFrequencies{};

public:
    vesk::DpcmSampleManager dpcmSampleManager;

private:
    std::array<vesk::SeqPlaybackState, numChannels> seqPlayback{};

public:
    std::array<vesk::StepSequenceData, numChannels> stepData{};
    // Serialises the writers of stepData; the audio thread never takes it.
    std::mutex stepDataWriteLock;

private:
    std::array<vesk::StepSequenceData, numChannels> audioStepData{};
    std::array<vesk::StepSequenceData, numChannels> stepDataScratch{};
    int lastStepSeqGeneration = -1;
    std::array<float, numChannels> lastStepPitch{};
    std::array<float, numChannels> stepGain{};
    std::array<float, numChannels> stepGainTarget{};
    float stepGainCoeff = 1.0f;
    bool classicStepCleared = false;
    int lastModernDuty = -1;
    bool wasModern = false;
    int arpNote = -1;
    int fadeInRemaining = 0;
    // The fade-out before a requested reset: the samples until the reset and the gain on the next one.
    int fadeOutRemaining = 0;
    float fadeOutGain = 1.0f;
    // The largest magnitude of the last block's output: a reset after silence needs no fade-out.
    float lastOutputPeak = 0.0f;
    // The events that come while the sound fades out, for the new sound after the reset.
    struct HeldEvent
    {
        std::array<std::uint8_t, 3> bytes{};
        int size = 0;
    };
    static constexpr int maxHeldEvents = 256;
    std::array<HeldEvent, maxHeldEvents> heldEvents{};
    int numHeldEvents = 0;
    // The pan of each Classic channel as gains to the left and right, read with the other settings.
    std::array<float, numChannels> panLeftGain{};
    std::array<float, numChannels> panRightGain{};
    // Whether the last block was bypassed.
    bool bypassed = false;
    // Set wherever the engines restart; the next block starts the DC blockers from the idle chip's levels.
    bool settleDcBlockers = false;
    // A copy of the chip that renders its next sample ahead; a member, so that copying into it reuses the
    // storage its DPCM channel reserved and the audio thread allocates nothing.
    vesk::Apu idleProbe;

public:
    std::atomic<bool> holdEnabled{false};

private:
    bool holdWasEnabled = false;
    bool holdThisBlock = false;
    std::atomic<bool> sustainDown{false};
    float modWheel = 0.0f;
    float lastPitchMultiplier = 1.0f;
    std::array<std::uint16_t, 128> heldNoteChannels{};

public:
    // Resets the engines at the start of the next block; see requestResetWithFade and reset for the kinds.
    std::atomic<bool> resetRequested{false};
    std::atomic<int> midiLearnSlot{-1};

private:
    // Set together with resetRequested, by reset and by requestResetWithFade.
    std::atomic<bool> hostResetRequested{false};
    std::atomic<bool> resetWithFadeRequested{false};
    float bpm = 120.0f;
    std::array<vesk::CcChange, 64> ccQueue{};
    juce::AbstractFifo ccFifo{64};
    std::array<float, 4> masterDcState{};
    std::array<float, numChannels> channelDcIn{};
    std::array<float, numChannels> channelDcOut{};
    // The blockers' feedback for the current sample rate: corners where 0.995 (output) and 0.999 (channels) put
    // them at 48 kHz.
    float masterDcCoeff = 0.995f;
    float channelDcCoeff = 0.999f;
    // The Classic engine's master volume, applied after the DC blockers (the chip itself renders at unit volume).
    float classicVolume = 0.8f;
    // The Classic chip's outputs for a run of samples, eight per sample: the block loop renders the chip in runs
    // between the samples where anything changes it.
    static constexpr int chipRunLength = 512;
    std::array<float, chipRunLength * numChannels> chipRun{};
    // For each sample of a run: the frequency the pitch work set on each channel (the chip's keepFrequency where it
    // set none), in the layout of chipRun, and the tremolo gain.
    std::array<float, chipRunLength * numChannels> chipRunPitch{};
    std::array<float, chipRunLength> chipRunTremolo{};
    // The duty each channel's step last set since the notes or settings last changed, -1 for none: setting it
    // again changes nothing that the chip plays.
    std::array<int, numChannels> stepDutyInRun{};
    // The channels whose step sequence ran at the last step that looked at every channel, one bit each, and their
    // phase step per sample.
    unsigned seqRunning = 0;
    std::array<double, numChannels> seqPhaseStep{};
    // Off, the chip renders one sample at a time through processIndividual: the reference for the runs.
    bool chipRunsEnabled = true;

    // Raw parameter values read on the audio thread, cached once by the constructor.
    enum CachedParam
    {
        masterVolume,
        masterTune,
        region,
        p1Enabled,
        p1Duty,
        p1Volume,
        p1ConstVol,
        p1EnvLoop,
        p1SweepEnable,
        p1SweepPeriod,
        p1SweepNegate,
        p1SweepShift,
        p1Mix,
        p2Enabled,
        p2Duty,
        p2Volume,
        p2ConstVol,
        p2EnvLoop,
        p2SweepEnable,
        p2SweepPeriod,
        p2SweepNegate,
        p2SweepShift,
        p2Mix,
        triEnabled,
        triLinearReload,
        triLinearControl,
        triMix,
        noiseEnabled,
        noiseMode,
        noisePeriod,
        noisePitchTrack,
        noiseVolume,
        noiseConstVol,
        noiseEnvLoop,
        noiseMix,
        dpcmEnabled,
        dpcmRate,
        dpcmLoop,
        dpcmMix,
        dpcmSample,
        vrc6Enabled,
        vrc6P1Enabled,
        vrc6P2Enabled,
        vrc6SawEnabled,
        vrc6P1Duty,
        vrc6P1Volume,
        vrc6P1Mix,
        vrc6P2Duty,
        vrc6P2Volume,
        vrc6P2Mix,
        vrc6SawRate,
        vrc6SawMix,
        p1Transpose,
        p2Transpose,
        triTranspose,
        vrc6P1Transpose,
        vrc6P2Transpose,
        vrc6SawTranspose,
        velocitySens,
        pitchBendRange,
        midiMode,
        arpEnabled,
        arpPattern,
        arpRate,
        arpOctaves,
        arpGate,
        portaEnabled,
        portaTime,
        lfoEnabled,
        lfoRate,
        lfoVibratoDepth,
        lfoTremoloDepth,
        engineMode,
        modWaveform,
        modVoices,
        modAttack,
        modDecay,
        modSustain,
        modRelease,
        modUnison,
        modDetune,
        modPortaEnabled,
        modPortaTime,
        modVelToFilter,
        modFilterCutoff,
        modFilterReso,
        modFilterType,
        modFilterEnvAmt,
        modFilterKeytrack,
        modFilterAttack,
        modFilterDecay,
        modFilterSustain,
        modFilterRelease,
        modFilterDrive,
        modVolume,
        modOscAEnabled,
        modOscBEnabled,
        modWaveformB,
        modOscBLevel,
        modOscBDetune,
        modOscCrossMode,
        modOscCrossAmt,
        userCC1Num,
        userCC1Target,
        userCC2Num,
        userCC2Target,
        userCC3Num,
        userCC3Target,
        userCC4Num,
        userCC4Target,
        tuningSystem,
        arpSyncEnabled,
        arpSyncDiv,
        dlSyncEnabled,
        dlSyncDiv,
        seqEnabled,
        seqRate,
        seqSyncEnabled,
        seqSyncDiv,
        p1Pan,
        p2Pan,
        triPan,
        noisePan,
        dpcmPan,
        vrc6P1Pan,
        vrc6P2Pan,
        vrc6SawPan,
        numCachedParams
    };

    std::array<std::atomic<float>*, numCachedParams> params{};
    std::array<std::atomic<float>*, numChannels> splitChParams{};
    std::array<float, numCachedParams> paramDefaults{};
    std::array<float, numChannels> splitDefaults{};
    std::atomic<float> missingParameter{0.0f};
    // Written under stepDataWriteLock; the audio thread reads it for a program it applies.
    std::array<std::atomic<int>, numChannels> routingDefault{1, 2, 3, 10, 4, 5, 6, 7};
    std::array<float, numGatedParams> lastParamValues{};

    // Every host parameter with its raw value and default, for replacing values that are not finite.
    struct GuardedParam
    {
        std::atomic<float>* raw = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        float defaultValue = 0.0f;
    };
    std::vector<GuardedParam> guardedParams;
    std::atomic<bool> nonFiniteRepairPending{false};

    // Parameters whose listeners were busy when a value was set without waiting, by index, one bit each: told again at
    // the end of the next block.
    std::vector<std::atomic<std::uint64_t>> untold;
    // Sets the parameter to `normalised` (unless it holds it already) and tells its listeners and the format wrappers
    // without waiting for either, on any thread; the host hears of it with the next block.
    void setWithoutWaiting (juce::RangedAudioParameter& parameter, float normalised) noexcept;
    void tellWithoutWaiting (juce::AudioProcessorParameter& parameter, int index) noexcept;
    // At the end of a block: what the listeners or the host have yet to hear goes out with it.
    void reportWhatTheBlockChanged() noexcept;

    double currentSampleRate = 44100.0;
    int lastDpcmGeneration = 0;

    // Programs and the saved state (BrennikProcessorPrograms.cpp and BrennikProcessorState.cpp).
    //
    // A program the editor selects, or the host on its UI thread, is selected right there, under programLock, and the
    // processor holds it when the selection returns. One the host picks on any other thread is applied at once without
    // a lock or an allocation, by that thread, or right after the selection or pick another thread is applying; one
    // picked inside a block waits for the next block's start.
    //
    // programLock makes selections, restores and saves on the threads that may wait happen one at a time, so a save
    // never holds half of a program. A thread that applies a pick without waiting never takes it: it applies one while
    // no selection or restore is under way (hostApplying), and those wait for it to finish (pickApplying); a save that
    // meets a pick applied meanwhile reads everything again (picksApplied: odd while one is applied, counted up before
    // and after). Nothing of ours calls the host while it is held.
    static constexpr int noPick = std::numeric_limits<int>::min();
    std::recursive_mutex programLock;
    std::atomic<bool> hostApplying{false}, pickApplying{false};
    std::atomic<unsigned> picksApplied{0};
    struct HostApplying;
    vesk::CurrentProgram currentProgram;
    // The current program's index as last resolved, for the threads that may not wait.
    std::atomic<int> currentIndex{0};
    // A pick off the host's UI thread that no block or selection took yet, and one a block is applying now. A pick
    // asked for leaves the values that changed since (values.changedSince).
    std::atomic<int> askedPick{noPick}, applyingPick{noPick};
    std::atomic<std::uint64_t> askedAt{0};
    // A program the audio thread applied, whose name, step data for the editor and A/B slots wait for a thread that
    // may allocate.
    std::atomic<int> unfinishedPick{noPick};
    // Whether the block applied a program (the audio thread's own).
    bool pickedInThisBlock = false;
    vesk::Vst3Host vst3Host;

    // Under programLock, outside the audio blocks. False for an index outside the list, which changes nothing; else
    // which parameters it changed, by index. keep: parameters whose value the program leaves.
    template <typename Keep> bool selectProgram (int index, std::vector<std::uint8_t>& changed, Keep&& keep);
    // Each parameter value a program sets, normalised: the preset's own values and its routing, or the routing default
    // when it has no split map of its own.
    template <typename Set>
    void forEachProgramValue (const vesk::Preset& preset, const std::array<int, numChannels>& routing,
                              Set&& set) noexcept;
    // Without waiting: applies the pick asked for, unless another thread is applying one or a selection is under way
    // (which apply it when they are done).
    void applyAskedPick() noexcept;
    // Under programLock, while hostApplying: the picks asked for without waiting since the selection began.
    void selectAskedMeanwhile();
    void applyWithoutWaiting (int index, std::uint64_t asked) noexcept;
    void finishUnfinishedPick();
    // Under programLock: the state as it is now, with a program asked for that no thread has applied yet.
    std::unique_ptr<juce::XmlElement> writeState();
    static std::array<vesk::StepSequenceData, numChannels> stepsOf (const vesk::Preset& preset);

    // A value that is not finite never reaches an engine or a float-to-int conversion.
    float raw (CachedParam p) const noexcept
    {
        const float v = params[(size_t)p]->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : paramDefaults[(size_t)p];
    }
    float splitValue (int slot) const noexcept
    {
        const float v = splitChParams[(size_t)slot]->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : splitDefaults[(size_t)slot];
    }
    bool isOn (CachedParam p) const noexcept { return raw (p) > 0.5f; }
    int truncated (CachedParam p) const noexcept { return static_cast<int> (raw (p)); }

    // Parameters (BrennikProcessorParameters.cpp): the cached values, the repair of values that are not finite,
    // and the sync into the engines once per block, by concern.
    void cacheParameters();
    void invalidateParamCache() noexcept;
    bool gatedChanged (int slot, float value) noexcept;
    bool changed (CachedParam p) noexcept { return gatedChanged ((int)p, raw (p)); }
    void replaceNonFiniteParameters() noexcept;
    // Sets every value that is not finite back to its default: quietly off the audio thread (where the host is told of
    // every value at once), through setWithoutWaiting on it.
    void repairNonFiniteParameters (bool onAudioThread);
    void updateDspFromParameters() noexcept;
    void syncClassicGlobals() noexcept;
    void syncPulse (vesk::PulseChannel& ch, CachedParam first, float& mixGain) noexcept;
    void syncTriangleAndNoise (bool ntsc, bool regionChanged) noexcept;
    void syncDpcm (bool ntsc, bool regionChanged) noexcept;
    bool syncVrc6() noexcept;
    void syncClassicVoices (bool vrc6On, bool ntsc, bool regionChanged) noexcept;
    void syncEngineMode() noexcept;
    void syncArpeggiatorAndGlide() noexcept;
    void syncLfo() noexcept;
    void syncStepSequencer() noexcept;
    void syncTuningAndSlots (bool vrc6On) noexcept;
    void applyChannelVolumes() noexcept;
    void selectDpcmSample() noexcept;
    void switchEngines() noexcept;
    void pushModernSettings() noexcept;
    void updateEffectsFromParameters() noexcept;

    // State (BrennikProcessorState.cpp): the audio thread's copy of the edited step data.
    void takeStepDataSnapshot() noexcept;

    // MIDI and controllers (BrennikProcessorMidi.cpp): controller mapping and learn, the queue that the block's end
    // applies, and note routing with sustain, hold and the arpeggiator.
    // At the end of each block: the mapped controllers and values to repair, then everything the block changed goes
    // out (reportWhatTheBlockChanged).
    void applyOwnChanges() noexcept;
    void handleCC (int cc, float value);
    void pushCC (const char* paramId, float value, bool normalised);
    void updateHold() noexcept;
    void dispatchMidiEvent (const juce::MidiMessage& message) noexcept;
    void sendToActiveVoiceManager (const juce::MidiMessage& message) noexcept;
    void releaseDeferredNotes() noexcept;
    void releaseEverything() noexcept;
    static void classicNoteCallback (void* userData, int slot, bool on);
    static void modernNoteCallback (void* userData, bool on);

    // The block loop (BrennikProcessorBlock.cpp): the block's steps, and the per-sample steps, which are inline and
    // used only there.
    struct BlockState;
    struct BlockOnThisThread;
    // A reset that fades the sound out over a few milliseconds first (a program, a restored state); any thread.
    void requestResetWithFade() noexcept;
    void takeResetRequests() noexcept;
    int renderFadeOut (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages) noexcept;
    int holdEvents (const juce::MidiBuffer& midiMessages, int numSamples) noexcept;
    void releaseHeldEvents() noexcept;
    void dropHeldNotes() noexcept;
    void prepareBlock (juce::MidiBuffer& midiMessages, int numSamples, bool settings) noexcept;
    void renderSpan (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages, int first, int end,
                     bool withEvents) noexcept;
    void startBlock (BlockState& block, juce::AudioBuffer<float>& buffer,
                     const juce::MidiBuffer& midiMessages) noexcept;
    void renderModern (BlockState& block) noexcept;
    void renderClassic (BlockState& block) noexcept;
    void finishBlock (const BlockState& block) noexcept;
    void applyFadeIn (juce::AudioBuffer<float>& buffer) noexcept;
    void renderOutputStage (juce::AudioBuffer<float>& buffer, bool modern) noexcept;
    void applyPendingReset() noexcept;
    void readHostTempo() noexcept;
    void sanitiseDcBlockers() noexcept;
    void settleDcBlockersOnIdleChip() noexcept;
    void followRestingLevels (const float* restingBefore) noexcept;
    inline void dispatchEventsDueAt (BlockState& block, int n) noexcept;
    inline bool classicSampleIsIdle (const BlockState& block) const noexcept;
    inline int queueIdleSamples (BlockState& block, int n) noexcept;
    inline void runClassicSample (BlockState& block, int n, bool& everyChannel) noexcept;
    inline void renderChipRun (BlockState& block, int upTo) noexcept;
    inline void mixChipRun (BlockState& block, int count) noexcept;
    // Calls beforeNotes before it sends the voice manager a note.
    template <typename BeforeNotes> inline void clockArpeggiator (BeforeNotes&& beforeNotes) noexcept;
    float advanceLfo (bool tremoloOn, float& tremolo) noexcept;

    // Step-sequencer playback (BrennikProcessorBlock.cpp).
    bool advanceSequence (vesk::SeqPlaybackState& state, int& v, float& p, int& d) noexcept;
    static int currentStepOf (const vesk::SeqPlaybackState& state) noexcept;
    void clearStepPitch (int channel) noexcept;
    // everyChannel false: a channel whose step does not change since the last call only advances its phase.
    // repeatedDutyChanges false: a channel's duty set again within the run is left alone. beforeChipChange is
    // called before the step changes the chip's duties or the step gains.
    template <typename BeforeChipChange>
    inline void runClassicStep (bool everyChannel, bool repeatedDutyChanges,
                                BeforeChipChange&& beforeChipChange) noexcept;
    template <typename BeforeChipChange>
    inline void stepClassicChannel (int ch, vesk::SeqPlaybackState& s, bool repeatedDutyChanges,
                                    BeforeChipChange& beforeChipChange) noexcept;
    // Sets the duty of pulse channel ch (0, 1, 5 or 6).
    inline void setStepDuty (int ch, int duty) noexcept;
    float runModernStep() noexcept;
    void restoreModernWaveform() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrennikProcessor)
};

// Held by a selection or a restore, under programLock: no block starts to apply a pick meanwhile, and one being applied
// ends first.
struct BrennikProcessor::HostApplying
{
    // comesLater: the selection or restore comes after a pick asked for before it, which it drops.
    explicit HostApplying (BrennikProcessor& p, bool comesLater = true) noexcept
        : processor (p)
    {
        processor.hostApplying.store (true);
        while (processor.pickApplying.load())
            std::this_thread::yield();
        if (comesLater)
            processor.askedPick.store (noPick);
    }
    // A pick asked for meanwhile comes after it, selected here; its values go out with the next block.
    ~HostApplying()
    {
        for (;;)
        {
            processor.selectAskedMeanwhile();
            processor.hostApplying.store (false);
            if (processor.askedPick.load() == noPick)
                return;
            processor.hostApplying.store (true);
            while (processor.pickApplying.load())
                std::this_thread::yield();
        }
    }
    BrennikProcessor& processor;
};

template <typename Set>
void BrennikProcessor::forEachProgramValue (const vesk::Preset& preset, const std::array<int, numChannels>& routing,
                                            Set&& set) noexcept
{
    for (const auto& [id, value] : preset.params)
        // A value that is not a number would reach the engines unchecked.
        if (std::isfinite (value))
            if (auto* parameter = apvts.getParameter (id))
                set (*parameter, parameter->convertTo0to1 (value));

    // A preset without a split map of its own gets the routing default.
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        if (auto* parameter = apvts.getParameter (splitRoutingIds[ch]))
            set (*parameter,
                 parameter->convertTo0to1 ((float)((preset.hasSplitMap ? preset.splitMap[ch] : routing[ch]) - 1)));
}

/*
 * Declares the CLAP plug-in ABI as plain structs, function-pointer tables and constants. An entry
 * point leads to a factory that describes and creates plug-ins. Each plug-in is a table of
 * functions that the host calls, and it hands out further tables by extension id string. The host
 * exposes its own tables the same way. Events, audio buffers and state streams pass between the
 * two sides as structs; every event starts with a common header. Nothing here holds state; the
 * only code is a version test.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that Brennik uses. Hosts are compiled against the
// official C headers, so every layout, order and constant here must match them exactly;
// the static_asserts at the end pin the layouts that are easiest to get wrong.

#include <cstddef>
#include <cstdint>

namespace vesk::clap
{
using Id = std::uint32_t;
// All 32 bits set, 4294967295, marks a missing id.
inline constexpr Id invalidId = UINT32_MAX;
// Sizes of the fixed char arrays in port and parameter info; text is written into them in place
// and must fit along with its terminating zero.
inline constexpr std::size_t nameSize = 256;
inline constexpr std::size_t pathSize = 1024;

// Three 32-bit fields, 12 bytes with 4-byte alignment; a struct that places a Version before a
// pointer gets 4 bytes of padding after it.
struct Version
{
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

inline constexpr Version clapVersion{1, 2, 2};

// Only the major number counts: {1, 0, 0} and {2, 5, 1} pass, while {0, 9, 9} fails.
constexpr bool isVersionCompatible (const Version& v)
{
    return v.major >= 1;
}

struct Plugin;
struct Host;

//============================================================================== entry and factory
struct PluginEntry
{
    // The Version fills bytes 0–11 and 4 padding bytes follow, so init lands at 16 and the three
    // pointers end the struct at 40.
    Version clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

struct PluginDescriptor
{
    // A padded Version and then nine pointers: 16 + 9 × 8 = 88, with features last at 80.
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;
};

inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct PluginFactory
{
    // Three function pointers, 24 bytes; each one takes the factory itself as its first argument.
    std::uint32_t (*getPluginCount) (const PluginFactory*);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory*, std::uint32_t index);
    const Plugin* (*createPlugin) (const PluginFactory*, const Host* host, const char* pluginId);
};

//============================================================================== events
struct EventHeader
{
    // 16 bytes of 4- and 2-byte fields with no padding. size gives the byte count of the whole
    // event that this header begins.
    std::uint32_t size;
    std::uint32_t time;
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint16_t coreEventSpaceId = 0;

enum EventFlags : std::uint32_t
{
    // Flag bits for EventHeader::flags.
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1,
};

enum EventType : std::uint16_t
{
    // These numbers must match the host's; a reader picks the event struct that follows a header
    // from its type and spaceId.
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

struct EventNote
{
    // Layout: header at 0–15, noteId 16, portIndex 20, channel 22, key 24, then 6 padding bytes so
    // that velocity is 8-aligned at 32; size 40.
    EventHeader header;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};

enum NoteExpressionId : std::int32_t
{
    noteExpressionVolume = 0,
    noteExpressionPan = 1,
    noteExpressionTuning = 2,
    noteExpressionVibrato = 3,
    noteExpressionExpression = 4,
    noteExpressionBrightness = 5,
    noteExpressionPressure = 6,
};

struct EventNoteExpression
{
    // noteId sits at 20 after the 4-byte expressionId, key at 28, and value is padded out to 32;
    // size 40.
    EventHeader header;
    std::int32_t expressionId;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct EventParamValue
{
    // paramId at 16, then 4 padding bytes put cookie at 24; noteId 32, portIndex 36, channel 38,
    // key 40, then padding to value at 48; size 56.
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct EventParamGesture
{
    // The header plus one 4-byte Id makes 20 bytes, with no tail padding because no member needs
    // more than 4-byte alignment.
    EventHeader header;
    Id paramId;
};

enum TransportFlags : std::uint32_t
{
    transportHasTempo = 1u << 0,
    transportHasBeatsTimeline = 1u << 1,
    transportHasSecondsTimeline = 1u << 2,
    transportHasTimeSignature = 1u << 3,
    transportIsPlaying = 1u << 4,
    transportIsRecording = 1u << 5,
    transportIsLoopActive = 1u << 6,
    transportIsWithinPreRoll = 1u << 7,
};

// Beat and second positions are fixed point with 31 fractional bits.
inline constexpr std::int64_t fixedPointFactor = std::int64_t (1) << 31;

struct EventTransport
{
    // Positions are integers scaled by fixedPointFactor, so 1.5 beats is 1.5 × 2147483648 =
    // 3221225472. flags sits at 16, with padding to songPosBeats at 24. Nine 8-byte fields then
    // run to barStart at 88, followed by barNumber at 96, tsigNum at 100 and tsigDenom at 102;
    // size 104.
    EventHeader header;
    std::uint32_t flags;
    std::int64_t songPosBeats;
    std::int64_t songPosSeconds;
    double tempo;
    double tempoInc;
    std::int64_t loopStartBeats;
    std::int64_t loopEndBeats;
    std::int64_t loopStartSeconds;
    std::int64_t loopEndSeconds;
    std::int64_t barStart;
    std::int32_t barNumber;
    std::uint16_t tsigNum;
    std::uint16_t tsigDenom;
};

struct EventMidi
{
    // portIndex at 16 and three MIDI bytes at 18–20; the header's 4-byte alignment pads the total
    // to 24.
    EventHeader header;
    std::uint16_t portIndex;
    std::uint8_t data[3];
};

struct EventMidiSysex
{
    // portIndex at 16, padding to the buffer pointer at 24, size at 32, then padding to 40; buffer
    // points at size bytes.
    EventHeader header;
    std::uint16_t portIndex;
    const std::uint8_t* buffer;
    std::uint32_t size;
};

struct InputEvents
{
    // Both event tables pass themselves to their functions, so ctx is how the side that built a
    // table reaches its own queue; get takes an index from 0 to size − 1.
    void* ctx;
    std::uint32_t (*size) (const InputEvents*);
    const EventHeader* (*get) (const InputEvents*, std::uint32_t index);
};

struct OutputEvents
{
    void* ctx;
    // tryPush receives the header, and the full event of header.size bytes starts at that address.
    bool (*tryPush) (const OutputEvents*, const EventHeader* event);
};

//============================================================================== process
struct AudioBuffer
{
    // Pointer, pointer, two 4-byte counts and an 8-byte mask: 32 bytes. data32 and data64 point to
    // arrays of per-channel sample pointers.
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

using ProcessStatus = std::int32_t;
// The status values returned by process; the host compares them by number.
inline constexpr ProcessStatus processError = 0;
inline constexpr ProcessStatus processContinue = 1;
inline constexpr ProcessStatus processContinueIfNotQuiet = 2;
inline constexpr ProcessStatus processTail = 3;
inline constexpr ProcessStatus processSleep = 4;

struct Process
{
    // steadyTime at 0, framesCount at 8, padding to transport at 16, the buffer pointers at 24 and
    // 32, the two counts at 40 and 44, and the event tables at 48 and 56: 64 bytes.
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const EventTransport* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

//============================================================================== plug-in and host
struct Plugin
{
    // The plug-in fills this table and the host calls through it. Every function gets the table
    // back, so pluginData is how an instance finds its own object. Twelve 8-byte members make 96
    // bytes, with process at 72.
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init) (const Plugin*);
    void (*destroy) (const Plugin*);
    bool (*activate) (const Plugin*, double sampleRate, std::uint32_t minFramesCount, std::uint32_t maxFramesCount);
    void (*deactivate) (const Plugin*);
    bool (*startProcessing) (const Plugin*);
    void (*stopProcessing) (const Plugin*);
    void (*reset) (const Plugin*);
    ProcessStatus (*process) (const Plugin*, const Process*);
    const void* (*getExtension) (const Plugin*, const char* id);
    void (*onMainThread) (const Plugin*);
};

struct Host
{
    // A Version padded to 16, then hostData, four strings, getExtension at 56 and three request
    // functions: 88 bytes.
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const Host*, const char* extensionId);
    void (*requestRestart) (const Host*);
    void (*requestProcess) (const Host*);
    void (*requestCallback) (const Host*);
};

//============================================================================== extensions
inline constexpr const char* extAudioPorts = "clap.audio-ports";
// Extension ids are compared as text, so each string must match the host's byte for byte.
inline constexpr const char* extNotePorts = "clap.note-ports";
inline constexpr const char* extParams = "clap.params";
inline constexpr const char* extState = "clap.state";
inline constexpr const char* extLatency = "clap.latency";
inline constexpr const char* extTail = "clap.tail";
inline constexpr const char* extGui = "clap.gui";
inline constexpr const char* extTimerSupport = "clap.timer-support";
inline constexpr const char* extPosixFdSupport = "clap.posix-fd-support";
inline constexpr const char* extThreadCheck = "clap.thread-check";

inline constexpr const char* portStereo = "stereo";
// Bit for AudioPortInfo::flags.
inline constexpr std::uint32_t audioPortIsMain = 1u << 0;

struct AudioPortInfo
{
    // id at 0, name at 4–259, flags 260, channelCount 264, padding to portType at 272, inPlacePair
    // 280, then padding to 288.
    Id id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts
{
    // count and get let the host walk the ports by index, separately for inputs and outputs.
    std::uint32_t (*count) (const Plugin*, bool isInput);
    bool (*get) (const Plugin*, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

enum NoteDialect : std::uint32_t
{
    // Bits combined in supportedDialects; preferredDialect holds one of them.
    noteDialectClap = 1u << 0,
    noteDialectMidi = 1u << 1,
    noteDialectMidiMpe = 1u << 2,
    noteDialectMidi2 = 1u << 3,
};

struct NotePortInfo
{
    // Only 4-byte members and chars: three 32-bit fields from 0, name at 12, 268 bytes in total
    // with no padding.
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[nameSize];
};

struct PluginNotePorts
{
    std::uint32_t (*count) (const Plugin*, bool isInput);
    bool (*get) (const Plugin*, std::uint32_t index, bool isInput, NotePortInfo* info);
};

enum ParamInfoFlags : std::uint32_t
{
    // Bits for ParamInfo::flags; bits 6–9 and 11–14 are not declared here.
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadonly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsModulatable = 1u << 10,
    paramRequiresProcess = 1u << 15,
    paramIsEnum = 1u << 16,
};

struct ParamInfo
{
    // id at 0, flags 4, cookie 8, name 16–271, module 272–1295, then three doubles at 1296, 1304
    // and 1312: 1320 bytes.
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams
{
    // Six pointers. getInfo is indexed from 0 to count − 1, while getValue and the text
    // conversions take the Id reported in ParamInfo.
    std::uint32_t (*count) (const Plugin*);
    bool (*getInfo) (const Plugin*, std::uint32_t paramIndex, ParamInfo* info);
    bool (*getValue) (const Plugin*, Id paramId, double* outValue);
    bool (*valueToText) (const Plugin*, Id paramId, double value, char* outBuffer, std::uint32_t outBufferCapacity);
    bool (*textToValue) (const Plugin*, Id paramId, const char* paramValueText, double* outValue);
    void (*flush) (const Plugin*, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : std::uint32_t
{
    // Bits combined in the flags given to HostParams::rescan.
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3,
};

struct HostParams
{
    void (*rescan) (const Host*, std::uint32_t flags);
    void (*clear) (const Host*, Id paramId, std::uint32_t flags);
    void (*requestFlush) (const Host*);
};

struct InputStream
{
    // ctx belongs to whoever provides the stream and is reached through the table pointer passed
    // to each call.
    void* ctx;
    // Returns the number of bytes read, 0 at the end of the stream, -1 on error.
    std::int64_t (*read) (const InputStream*, void* buffer, std::uint64_t size);
};

struct OutputStream
{
    void* ctx;
    // Returns the number of bytes written, -1 on error.
    std::int64_t (*write) (const OutputStream*, const void* buffer, std::uint64_t size);
};

struct PluginState
{
    // save and load exchange the plug-in's state through the stream tables above.
    bool (*save) (const Plugin*, const OutputStream* stream);
    bool (*load) (const Plugin*, const InputStream* stream);
};

struct HostState
{
    void (*markDirty) (const Host*);
};

struct PluginLatency
{
    std::uint32_t (*get) (const Plugin*);
};

struct HostLatency
{
    void (*changed) (const Host*);
};

struct PluginTail
{
    std::uint32_t (*get) (const Plugin*);
};

// The only window api name declared here.
inline constexpr const char* windowApiX11 = "x11";

struct Window
{
    // An api pointer plus an 8-byte union: 16 bytes. Which union member is meaningful depends on
    // api; the X11 member is an integer handle rather than a pointer.
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    // Three bools, then padding to a 4-byte boundary and two 32-bit values: 12 bytes.
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

struct PluginGui
{
    // Fifteen function pointers, whose order alone fixes which function the host calls.
    bool (*isApiSupported) (const Plugin*, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin*, const char** api, bool* isFloating);
    bool (*create) (const Plugin*, const char* api, bool isFloating);
    void (*destroy) (const Plugin*);
    bool (*setScale) (const Plugin*, double scale);
    bool (*getSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize) (const Plugin*);
    bool (*getResizeHints) (const Plugin*, GuiResizeHints* hints);
    bool (*adjustSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize) (const Plugin*, std::uint32_t width, std::uint32_t height);
    bool (*setParent) (const Plugin*, const Window* window);
    bool (*setTransient) (const Plugin*, const Window* window);
    void (*suggestTitle) (const Plugin*, const char* title);
    bool (*show) (const Plugin*);
    bool (*hide) (const Plugin*);
};

struct HostGui
{
    void (*resizeHintsChanged) (const Host*);
    bool (*requestResize) (const Host*, std::uint32_t width, std::uint32_t height);
    bool (*requestShow) (const Host*);
    bool (*requestHide) (const Host*);
    void (*closed) (const Host*, bool wasDestroyed);
};

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin*, Id timerId);
};

struct HostTimerSupport
{
    // registerTimer writes the new id through timerId, and onTimer later receives that same id.
    bool (*registerTimer) (const Host*, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host*, Id timerId);
};

enum PosixFdFlags : std::uint32_t
{
    // Bits combined in the flags of registerFd, modifyFd and onFd.
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2,
};

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin*, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host*, int fd, std::uint32_t flags);
    bool (*modifyFd) (const Host*, int fd, std::uint32_t flags);
    bool (*unregisterFd) (const Host*, int fd);
};

struct HostThreadCheck
{
    bool (*isMainThread) (const Host*);
    bool (*isAudioThread) (const Host*);
};

//============================================================================== preset discovery and loading
inline constexpr const char* presetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// Each id comes in two spellings, a final one and a draft one.
inline constexpr const char* presetDiscoveryFactoryIdCompat = "clap.preset-discovery-factory/draft-2";
inline constexpr const char* extPresetLoad = "clap.preset-load/2";
inline constexpr const char* extPresetLoadCompat = "clap.preset-load.draft/2";

enum PresetLocationKind : std::uint32_t
{
    // Values for PresetLocation::kind and for the locationKind arguments.
    presetLocationFile = 0,
    presetLocationPlugin = 1,
};

enum PresetFlags : std::uint32_t
{
    // Bits combined in the flags of locations, soundpacks and setFlags.
    presetIsFactoryContent = 1u << 0,
    presetIsUserContent = 1u << 1,
    presetIsDemoContent = 1u << 2,
    presetIsFavorite = 1u << 3,
};

using Timestamp = std::uint64_t;
inline constexpr Timestamp timestampUnknown = 0;

struct UniversalPluginId
{
    const char* abi;
    const char* id;
};

struct PresetMetadataReceiver
{
    // Eleven pointer-sized members; receiverData is passed back through the table that each call
    // receives.
    void* receiverData;
    void (*onError) (const PresetMetadataReceiver*, std::int32_t osError, const char* errorMessage);
    bool (*beginPreset) (const PresetMetadataReceiver*, const char* name, const char* loadKey);
    void (*addPluginId) (const PresetMetadataReceiver*, const UniversalPluginId* pluginId);
    void (*setSoundpackId) (const PresetMetadataReceiver*, const char* soundpackId);
    void (*setFlags) (const PresetMetadataReceiver*, std::uint32_t flags);
    void (*addCreator) (const PresetMetadataReceiver*, const char* creator);
    void (*setDescription) (const PresetMetadataReceiver*, const char* description);
    void (*setTimestamps) (const PresetMetadataReceiver*, Timestamp creationTime, Timestamp modificationTime);
    void (*addFeature) (const PresetMetadataReceiver*, const char* feature);
    void (*addExtraInfo) (const PresetMetadataReceiver*, const char* key, const char* value);
};

struct PresetFiletype
{
    const char* name;
    const char* description;
    const char* fileExtension; // without the dot
};

struct PresetLocation
{
    // flags at 0, padding, name 8, kind 16, padding, location 24: 32 bytes.
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;
    const char* location; // null for a plug-in location
};

struct PresetSoundpack
{
    // flags, then padding to 8, six pointers at 8–55 and releaseTimestamp at 56: 64 bytes.
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor
{
    // A Version padded to 16, then three strings: 40 bytes.
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

struct PresetProvider
{
    // Six pointers, 48 bytes; providerData is found through the table that every call receives.
    const PresetProviderDescriptor* desc;
    void* providerData;
    bool (*init) (const PresetProvider*);
    void (*destroy) (const PresetProvider*);
    bool (*getMetadata) (const PresetProvider*, std::uint32_t locationKind, const char* location,
                         const PresetMetadataReceiver* receiver);
    const void* (*getExtension) (const PresetProvider*, const char* extensionId);
};

struct PresetIndexer
{
    // A Version padded to 16, four strings up to 48, indexerData at 48 and four functions after
    // it: 88 bytes.
    Version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexerData;
    bool (*declareFiletype) (const PresetIndexer*, const PresetFiletype*);
    bool (*declareLocation) (const PresetIndexer*, const PresetLocation*);
    bool (*declareSoundpack) (const PresetIndexer*, const PresetSoundpack*);
    const void* (*getExtension) (const PresetIndexer*, const char* extensionId);
};

struct PresetDiscoveryFactory
{
    std::uint32_t (*count) (const PresetDiscoveryFactory*);
    const PresetProviderDescriptor* (*getDescriptor) (const PresetDiscoveryFactory*, std::uint32_t index);
    // create receives the indexer on which the new provider declares its file types, locations and
    // soundpacks.
    const PresetProvider* (*create) (const PresetDiscoveryFactory*, const PresetIndexer*, const char* providerId);
};

struct PluginPresetLoad
{
    bool (*fromLocation) (const Plugin*, std::uint32_t locationKind, const char* location, const char* loadKey);
};

struct HostPresetLoad
{
    void (*onError) (const Host*, std::uint32_t locationKind, const char* location, const char* loadKey,
                     std::int32_t osError, const char* message);
    void (*loaded) (const Host*, std::uint32_t locationKind, const char* location, const char* loadKey);
};

//============================================================================== layout checks (x86-64)
static_assert (sizeof (Version) == 12);
// These checks assume 8-byte pointers and 8-byte alignment for double and int64, so a build with
// other sizes fails here instead of handing mis-laid structs to a host.
static_assert (sizeof (PluginEntry) == 40 && offsetof (PluginEntry, init) == 16);
static_assert (sizeof (PluginDescriptor) == 88 && offsetof (PluginDescriptor, features) == 80);
static_assert (sizeof (EventHeader) == 16);
static_assert (offsetof (EventNote, noteId) == 16 && offsetof (EventNote, velocity) == 32 && sizeof (EventNote) == 40);
static_assert (offsetof (EventNoteExpression, noteId) == 20 && offsetof (EventNoteExpression, value) == 32 &&
               sizeof (EventNoteExpression) == 40);
static_assert (offsetof (EventParamValue, cookie) == 24 && offsetof (EventParamValue, noteId) == 32 &&
               offsetof (EventParamValue, key) == 40 && offsetof (EventParamValue, value) == 48 &&
               sizeof (EventParamValue) == 56);
static_assert (sizeof (EventParamGesture) == 20);
static_assert (offsetof (EventTransport, songPosBeats) == 24 && offsetof (EventTransport, tempo) == 40 &&
               offsetof (EventTransport, barStart) == 88 && offsetof (EventTransport, barNumber) == 96 &&
               offsetof (EventTransport, tsigDenom) == 102 && sizeof (EventTransport) == 104);
static_assert (offsetof (EventMidi, data) == 18 && sizeof (EventMidi) == 24);
static_assert (offsetof (EventMidiSysex, buffer) == 24 && sizeof (EventMidiSysex) == 40);
static_assert (sizeof (AudioBuffer) == 32);
static_assert (sizeof (Process) == 64 && offsetof (Process, inEvents) == 48);
static_assert (sizeof (Plugin) == 96 && offsetof (Plugin, process) == 72);
static_assert (sizeof (Host) == 88 && offsetof (Host, getExtension) == 56);
static_assert (offsetof (AudioPortInfo, flags) == 260 && offsetof (AudioPortInfo, portType) == 272 &&
               sizeof (AudioPortInfo) == 288);
static_assert (sizeof (NotePortInfo) == 268 && offsetof (NotePortInfo, name) == 12);
static_assert (offsetof (ParamInfo, name) == 16 && offsetof (ParamInfo, module) == 272 &&
               offsetof (ParamInfo, minValue) == 1296 && sizeof (ParamInfo) == 1320);
// The union's pointer members make it 8 bytes, so unsigned long must not be wider than 8.
static_assert (sizeof (Window) == 16);
static_assert (sizeof (GuiResizeHints) == 12);
// Pure function tables are checked by size alone, since a missing or extra pointer changes it.
static_assert (sizeof (PluginGui) == 15 * sizeof (void*));
static_assert (sizeof (PresetMetadataReceiver) == 11 * sizeof (void*));
static_assert (sizeof (PresetLocation) == 32 && offsetof (PresetLocation, kind) == 16);
static_assert (sizeof (PresetSoundpack) == 64 && offsetof (PresetSoundpack, releaseTimestamp) == 56);
static_assert (sizeof (PresetProviderDescriptor) == 40 && offsetof (PresetProviderDescriptor, id) == 16);
static_assert (sizeof (PresetProvider) == 48);
static_assert (sizeof (PresetIndexer) == 88 && offsetof (PresetIndexer, indexerData) == 48);
static_assert (sizeof (PresetDiscoveryFactory) == 24);
static_assert (sizeof (HostPresetLoad) == 16);
} // namespace vesk::clap

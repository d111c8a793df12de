#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <vector>

#include "clap/ClapAbi.h"
#include "clap/ClapMessageLoopWatcher.h"
#include "clap/ClapPlayHead.h"

namespace vesk
{
// One CLAP plug-in instance around the processor made by createPluginFilter. It maps the CLAP
// calls onto the juce::AudioProcessor interface: lifecycle, audio and events, parameters, state,
// and the editor embedded in the host's X11 window. The framework's message loop runs on the host's
// main thread, from a host timer and from the host watching the framework's file descriptors; for a host
// that offers neither, from the main-thread callbacks that the plug-in asks for. The host is called only
// from its main thread, except for the callback request.
class ClapPluginWrapper : private juce::AudioProcessorListener,
                          private juce::ComponentListener,
                          private juce::LinuxEventLoopInternal::Listener
{
public:
    ClapPluginWrapper (const clap::Host& host, const clap::PluginDescriptor& descriptor);
    ~ClapPluginWrapper() override;

    const clap::Plugin* getClapPlugin() const noexcept { return &plugin; }

private:
    struct Parameter
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap::Id id = clap::invalidId;
        // Stepped parameters (int, choice, bool) use their plain integer values on the CLAP side,
        // all others their normalised 0-1 value, so a skewed range keeps its shape for the host.
        bool stepped = false;
        double minValue = 0.0;
        double maxValue = 1.0;
    };

    enum PendingBits : std::uint8_t
    {
        pendingValue = 1,
        pendingGestureBegin = 2,
        pendingGestureEnd = 4,
    };

    static ClapPluginWrapper* from (const clap::Plugin*) noexcept;

    // clap::Plugin
    static bool clapInit (const clap::Plugin*);
    static void clapDestroy (const clap::Plugin*);
    static bool clapActivate (const clap::Plugin*, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    static void clapDeactivate (const clap::Plugin*);
    static bool clapStartProcessing (const clap::Plugin*);
    static void clapStopProcessing (const clap::Plugin*);
    static void clapReset (const clap::Plugin*);
    static clap::ProcessStatus clapProcess (const clap::Plugin*, const clap::Process*);
    static const void* clapGetExtension (const clap::Plugin*, const char* id);
    static void clapOnMainThread (const clap::Plugin*);

    // extensions
    static std::uint32_t audioPortsCount (const clap::Plugin*, bool isInput);
    static bool audioPortsGet (const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo*);
    static std::uint32_t notePortsCount (const clap::Plugin*, bool isInput);
    static bool notePortsGet (const clap::Plugin*, std::uint32_t index, bool isInput, clap::NotePortInfo*);
    static std::uint32_t paramsCount (const clap::Plugin*);
    static bool paramsGetInfo (const clap::Plugin*, std::uint32_t index, clap::ParamInfo*);
    static bool paramsGetValue (const clap::Plugin*, clap::Id, double* value);
    static bool paramsValueToText (const clap::Plugin*, clap::Id, double value, char* buffer, std::uint32_t capacity);
    static bool paramsTextToValue (const clap::Plugin*, clap::Id, const char* text, double* value);
    static void paramsFlush (const clap::Plugin*, const clap::InputEvents*, const clap::OutputEvents*);
    static bool stateSave (const clap::Plugin*, const clap::OutputStream*);
    static bool stateLoad (const clap::Plugin*, const clap::InputStream*);
    static std::uint32_t latencyGet (const clap::Plugin*);
    static std::uint32_t tailGet (const clap::Plugin*);
    static bool guiIsApiSupported (const clap::Plugin*, const char* api, bool isFloating);
    static bool guiGetPreferredApi (const clap::Plugin*, const char** api, bool* isFloating);
    static bool guiCreate (const clap::Plugin*, const char* api, bool isFloating);
    static void guiDestroy (const clap::Plugin*);
    static bool guiSetScale (const clap::Plugin*, double scale);
    static bool guiGetSize (const clap::Plugin*, std::uint32_t* width, std::uint32_t* height);
    static bool guiCanResize (const clap::Plugin*);
    static bool guiGetResizeHints (const clap::Plugin*, clap::GuiResizeHints*);
    static bool guiAdjustSize (const clap::Plugin*, std::uint32_t* width, std::uint32_t* height);
    static bool guiSetSize (const clap::Plugin*, std::uint32_t width, std::uint32_t height);
    static bool guiSetParent (const clap::Plugin*, const clap::Window*);
    static bool guiSetTransient (const clap::Plugin*, const clap::Window*);
    static void guiSuggestTitle (const clap::Plugin*, const char* title);
    static bool guiShow (const clap::Plugin*);
    static bool guiHide (const clap::Plugin*);
    static void timerOnTimer (const clap::Plugin*, clap::Id timerId);
    static void posixFdOnFd (const clap::Plugin*, int fd, std::uint32_t flags);
    static bool presetLoadFromLocation (const clap::Plugin*, std::uint32_t locationKind, const char* location,
                                        const char* loadKey);

    static const clap::PluginAudioPorts audioPortsExtension;
    static const clap::PluginNotePorts notePortsExtension;
    static const clap::PluginParams paramsExtension;
    static const clap::PluginState stateExtension;
    static const clap::PluginLatency latencyExtension;
    static const clap::PluginTail tailExtension;
    static const clap::PluginGui guiExtension;
    static const clap::PluginTimerSupport timerSupportExtension;
    static const clap::PluginPosixFdSupport posixFdSupportExtension;
    static const clap::PluginPresetLoad presetLoadExtension;

    bool initialise();
    void buildParameterTable();
    const Parameter* findParameter (clap::Id id) const noexcept;
    double toClapValue (const Parameter&, float normalised) const noexcept;
    float toNormalised (const Parameter&, double clapValue) const noexcept;

    clap::ProcessStatus process (const clap::Process&) noexcept;
    void handleEvent (const clap::EventHeader&, int samplePosition) noexcept;
    void applyParameterEvent (const clap::EventParamValue&) noexcept;
    void applyParameterEvents (const clap::InputEvents*) noexcept;
    void sendPendingParameterEvents (const clap::OutputEvents*) noexcept;
    void markPending (int parameterIndex, std::uint8_t bits) noexcept;

    bool saveState (const clap::OutputStream&);
    bool loadState (const clap::InputStream&);

    void runMainThreadTurn();
    void dispatchFrameworkMessages();
    void syncHostFds();
    void tellHostWhatChanged();
    // Asks the host for a main-thread callback unless its timer gives the plug-in turns anyway; any thread.
    void requestMainThreadTurn() noexcept;
    bool onMainThread() const noexcept { return juce::Thread::getCurrentThreadId() == mainThread; }

    // juce::LinuxEventLoopInternal::Listener
    void fdCallbacksChanged() override;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    // juce::ComponentListener, for size changes that the editor makes itself
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    // Gives the embedded window the editor's size on screen; true when it changed.
    bool fitWindowToEditor();

    clap::Plugin plugin;
    const clap::Host& host;

    const clap::HostParams* hostParams = nullptr;
    const clap::HostState* hostState = nullptr;
    const clap::HostGui* hostGui = nullptr;
    const clap::HostTimerSupport* hostTimerSupport = nullptr;
    clap::Id timerId = clap::invalidId;
    const clap::HostPosixFdSupport* hostPosixFdSupport = nullptr;
    const clap::HostPresetLoad* hostPresetLoad = nullptr;
    std::vector<int> hostFds;
    std::atomic<bool> fdSetChanged{false};
    bool listeningToFds = false;
    bool listeningToEventLoop = false;
    // Set at init, before any other thread enters.
    juce::Thread::ThreadID mainThread = nullptr;
    bool hostGivesTimerTurns = false;
    std::atomic<bool> mainThreadTurnRequested{false};
    std::unique_ptr<ClapMessageLoopWatcher> messageLoopWatcher;

    std::unique_ptr<juce::AudioProcessor> processor;
    // The window embedded in the host's: it holds the editor, which may scale itself with a
    // transform that the framework honours only below a desktop window.
    std::unique_ptr<juce::Component> editorWindow;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ClapPlayHead playHead;

    std::vector<Parameter> parameters;
    std::vector<std::pair<clap::Id, int>> parameterIndexById; // sorted by id
    std::unique_ptr<std::atomic<std::uint8_t>[]> pendingParameters;
    std::atomic<bool> anyParameterPending{false};
    // The thread that applies a host's parameter change, so that the change is not echoed back.
    std::atomic<juce::Thread::ThreadID> hostChangeThread{nullptr};
    std::atomic<juce::Thread::ThreadID> audioThread{nullptr};

    std::atomic<bool> stateDirty{false};
    std::atomic<bool> parameterTextChanged{false};
    std::atomic<bool> latencyChanged{false};

    bool initialised = false;
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    double sampleRate = 44100.0;
    std::uint32_t maxFramesCount = 0;
    juce::AudioBuffer<float> renderBuffer;
    juce::MidiBuffer midiBuffer;
    bool resizingFromHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPluginWrapper)
};
} // namespace vesk

#include "ProgramTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using programtest::TempLibraryFixture;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr float editedVolume = 0.3f;

// What a format wrapper hears of the parameters, as the VST3 wrapper listens.
class HeardValues : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        heard.push_back ({index, value});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        heard.clear();
    }

    // Whether the parameter at index was heard with this value since the last clear.
    bool heardValue (int index, float value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [i, v] : heard)
            if (i == index && std::abs (v - value) < 1.0e-6f)
                return true;
        return false;
    }

private:
    std::mutex lock;
    std::vector<std::pair<int, float>> heard;
};

enum class Next
{
    getCurrentProgram,
    getStateInformation,
    setCurrentProgram,
    prepareToPlay,
    releaseResources,
    processBlock
};

void call (BrennikProcessor& p, Next next)
{
    switch (next)
    {
        case Next::getCurrentProgram:
            p.getCurrentProgram();
            break;
        case Next::getStateInformation:
        {
            juce::MemoryBlock ignored;
            p.getStateInformation (ignored);
            break;
        }
        case Next::setCurrentProgram:
            p.setCurrentProgram (0);
            break;
        case Next::prepareToPlay:
            p.prepareToPlay (48000.0, 256);
            break;
        case Next::releaseResources:
            p.releaseResources();
            break;
        case Next::processBlock:
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            break;
        }
    }
}

void onOwnThread (const std::function<void()>& work)
{
    std::thread thread (work);
    thread.join();
}

class RestoredValueResendTest : public TempLibraryFixture
{
protected:
    RestoredValueResendTest()
    {
        setPlain ("masterVolume", editedVolume);
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        saved = bytes;
    }

    static std::unique_ptr<BrennikProcessor> makeOfType (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<BrennikProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    void restore (BrennikProcessor& p) const { p.setStateInformation (saved.getData(), (int)saved.getSize()); }

    static int volumeIndex (BrennikProcessor& p) { return p.apvts.getParameter ("masterVolume")->getParameterIndex(); }

    juce::MemoryBlock saved;
};
} // namespace

// After a restore on a host thread other than the message thread, that thread's next call outside
// the audio path sends every value to the wrapper again, once.
TEST_F (RestoredValueResendTest, TheRestoringThreadsNextCallSendsTheRestoredValuesOnce)
{
    for (const auto next : {Next::getCurrentProgram, Next::getStateInformation, Next::setCurrentProgram,
                            Next::prepareToPlay, Next::releaseResources})
    {
        SCOPED_TRACE ((int)next);
        auto p = makeOfType (juce::AudioProcessor::wrapperType_VST3);
        HeardValues heard;
        p->addListener (&heard);
        const auto volume = volumeIndex (*p);
        bool sentAfterRestore = false, sentAgain = true;
        onOwnThread (
            [&]
            {
                restore (*p);
                heard.clear();
                call (*p, next);
                sentAfterRestore = heard.heardValue (volume, editedVolume);
                heard.clear();
                call (*p, Next::getCurrentProgram);
                sentAgain = heard.heardValue (volume, editedVolume);
            });
        EXPECT_TRUE (sentAfterRestore);
        EXPECT_FALSE (sentAgain);
        p->removeListener (&heard);
    }
}

// Never from the audio path, another thread or the message thread, and only under the VST3 wrapper.
TEST_F (RestoredValueResendTest, NothingIsSentFromTheAudioPathOtherThreadsOrOtherWrappers)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        bool restoreOnMessageThread;
        bool nextCallOnAnotherThread;
        Next next;
    };
    const Case cases[] = {
        {"a block on the restoring thread", juce::AudioProcessor::wrapperType_VST3, false, false, Next::processBlock},
        {"a call from another thread", juce::AudioProcessor::wrapperType_VST3, false, true, Next::getCurrentProgram},
        {"a restore on the message thread", juce::AudioProcessor::wrapperType_VST3, true, false,
         Next::getCurrentProgram},
        {"no VST3 wrapper", juce::AudioProcessor::wrapperType_Undefined, false, false, Next::getCurrentProgram},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeOfType (c.type);
        p->prepareToPlay (48000.0, 256);
        HeardValues heard;
        p->addListener (&heard);
        const auto volume = volumeIndex (*p);
        const auto restoreThenCall = [&]
        {
            restore (*p);
            heard.clear();
            if (c.nextCallOnAnotherThread)
                onOwnThread ([&] { call (*p, c.next); });
            else
                call (*p, c.next);
        };
        if (c.restoreOnMessageThread)
            restoreThenCall();
        else
            onOwnThread (restoreThenCall);
        EXPECT_FALSE (heard.heardValue (volume, editedVolume));
        p->removeListener (&heard);
    }
}

// A block in between leaves the resend to the restoring thread's next call.
TEST_F (RestoredValueResendTest, ABlockBeforeTheNextCallLeavesTheResendDue)
{
    auto p = makeOfType (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 256);
    HeardValues heard;
    p->addListener (&heard);
    bool sent = false;
    onOwnThread (
        [&]
        {
            restore (*p);
            call (*p, Next::processBlock);
            heard.clear();
            call (*p, Next::getCurrentProgram);
            sent = heard.heardValue (volumeIndex (*p), editedVolume);
        });
    EXPECT_TRUE (sent);
    p->removeListener (&heard);
}

// A program picked on a host thread leaves its values with the VST3 wrapper until the next block reports them. A
// restore on the message thread passes the wrapper's keeping, so before any block the plug-in's own worker hands
// the wrapper the restored values: the next block reports those, not the program's, and the host hands back nothing
// stale.
TEST_F (RestoredValueResendTest, ARestoreOnTheMessageThreadReplacesValuesTheWrapperKeeps)
{
    auto p = makeOfType (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 256);
    struct HeardOnOwnThread : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (juce::Thread::getCurrentThread() != nullptr)
                own.audioProcessorParameterChanged (nullptr, index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        HeardValues own;
    } heard;
    p->addListener (&heard);

    std::thread host ([&] { p->setCurrentProgram (10); });
    host.join();
    ASSERT_NE (p->apvts.getParameter ("masterVolume")->getValue(), editedVolume);

    restore (*p);
    bool handedOver = false;
    for (int wait = 0; wait < 120000 && !handedOver; wait += 10)
    {
        handedOver = heard.own.heardValue (volumeIndex (*p), editedVolume);
        if (!handedOver)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (handedOver) << "the wrapper keeps the program's master volume";
    p->removeListener (&heard);
}

// While the worker hands the wrapper the values, the host may change one on another thread, between the worker's
// reading it and the wrapper's hearing it. What the editor's controls hear must still end on the value the parameter
// holds: the hand-over is for the wrapper alone.
TEST_F (RestoredValueResendTest, AHostEditDuringTheWorkersHandOverLeavesTheEditorOnTheEditedValue)
{
    auto p = makeOfType (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 256);
    auto* volume = p->apvts.getParameter ("masterVolume");
    constexpr float hostEdit = 0.9f;

    std::atomic<float> shown{-1.0f};
    juce::ParameterAttachment control (*volume, [&] (float value) { shown = volume->convertTo0to1 (value); });

    // The host's edit lands the first time the worker is heard announcing the volume, wherever it announces it.
    std::atomic<bool> edited{false};
    const auto editOnce = [&]
    {
        if (juce::Thread::getCurrentThread() != nullptr && !edited.exchange (true))
            volume->setValueNotifyingHost (hostEdit);
    };
    struct ParameterHearing : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> heard;
        void parameterValueChanged (int, float) override { heard(); }
        void parameterGestureChanged (int, bool) override {}
    } parameterHearing;
    parameterHearing.heard = editOnce;
    struct WrapperHearing : juce::AudioProcessorListener
    {
        std::function<void (int)> heard;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } wrapperHearing;
    std::atomic<bool> handedOver{false};
    wrapperHearing.heard = [&] (int index)
    {
        if (juce::Thread::getCurrentThread() == nullptr || index != volume->getParameterIndex())
            return;
        editOnce();
        handedOver = true;
    };

    std::thread host ([&] { p->setCurrentProgram (10); });
    host.join();
    volume->addListener (&parameterHearing);
    p->addListener (&wrapperHearing);
    restore (*p); // on the message thread, while the wrapper may keep the program's values: the worker hands over
    for (int wait = 0; wait < 120000 && !handedOver; wait += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    p->removeListener (&wrapperHearing);
    volume->removeListener (&parameterHearing);
    ASSERT_TRUE (handedOver) << "the worker never handed the wrapper the values";
    ASSERT_FLOAT_EQ (volume->getValue(), hostEdit);

    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    EXPECT_FLOAT_EQ (shown.load(), hostEdit) << "the editor shows a value the parameter no longer holds";
}

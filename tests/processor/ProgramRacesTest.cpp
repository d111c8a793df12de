#include "ProgramTestSupport.h"

#include "processor/AudioBlockScope.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using programtest::TempLibraryFixture;

// Programs picked on several host threads at once, against the library changing and the host saving.
namespace
{
class ProgramRaces : public TempLibraryFixture
{
protected:
    // A host's audio thread rendering blocks until stopped; each block's thread may pick a program first.
    class Rendering
    {
    public:
        Rendering (BrennikProcessor& p, std::function<void (int block)> beforeBlock)
            : thread (
                  [this, &p, pick = std::move (beforeBlock)]
                  {
                      juce::AudioBuffer<float> buffer (2, 128);
                      juce::MidiBuffer midi;
                      for (int block = 0; !stop.load(); ++block)
                      {
                          pick (block);
                          p.processBlock (buffer, midi);
                          rendered.store (block + 1);
                      }
                  })
        {
        }
        ~Rendering()
        {
            stop = true;
            thread.join();
        }
        std::atomic<int> rendered{0};

    private:
        std::atomic<bool> stop{false};
        std::thread thread;
    };

    // The plain values of every parameter as the state holds them, by id.
    static std::map<juce::String, double> valuesIn (const juce::XmlElement& state)
    {
        std::map<juce::String, double> values;
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
        return values;
    }

    static juce::String presetIn (const juce::XmlElement& state)
    {
        const auto* current = state.getChildByName ("CurrentPreset");
        return current != nullptr ? current->getStringAttribute ("name") : juce::String();
    }
};
} // namespace

// The host picks user programs on its UI thread and on its audio thread while the user duplicates presets in the
// browser, which reloads the user library each time: the picks read a list that no reload changes under them.
TEST_F (ProgramRaces, PicksReadTheListWhileTheUserDuplicatesPresets)
{
    auto& presets = processor->presetManager;
    for (const char* name : {"Lead", "Bass", "Pad", "Keys"})
        ASSERT_TRUE (presets.saveUserPreset (name, processor->apvts, nullptr, {}, false));
    processor->prepareToPlay (48000.0, 128);
    const int firstUser = (int)presets.factoryCount;

    std::atomic<bool> stop{false};
    std::atomic<int> picks{0};
    Rendering audio (*processor, [&] (int block) { processor->setCurrentProgram (firstUser + block % 4); });
    std::thread hostUi (
        [&]
        {
            for (int i = 0; !stop.load(); ++i, ++picks)
            {
                processor->setCurrentProgram (firstUser + (i * 7) % 6);
                juce::MemoryBlock state;
                processor->getStateInformation (state);
            }
        });

    // The duplicates begin once both host threads are picking: on a busy machine a thread may start late.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (3);
    while ((picks.load() == 0 || audio.rendered.load() == 0) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const bool bothPicking = picks.load() > 0 && audio.rendered.load() > 0;

    // The message thread: Duplicate in the browser, each one followed by a reload of the user library.
    if (bothPicking)
    {
        for (int i = 0; i < 60; ++i)
            EXPECT_GE (presets.duplicatePreset (firstUser + i % 4), firstUser) << i;
    }
    stop = true;
    hostUi.join();
    ASSERT_TRUE (bothPicking) << "the host threads never picked";
    EXPECT_EQ (processor->getNumPrograms(), firstUser + 64);
}

// The host's UI thread and its audio thread pick two programs in turn (the audio thread between two blocks, and from
// inside a block) while another host thread saves: every save holds one program whole, its name and all its values,
// and once the picks stop the plug-in stays on the program its last save named. The saves begin once a program is
// picked: the untouched plug-in holds no program of the two.
TEST_F (ProgramRaces, SavesNeverMixTwoPrograms)
{
    constexpr int programA = 10;
    constexpr int programB = 89;
    std::map<juce::String, std::map<juce::String, double>> expected;
    for (const int program : {programA, programB})
    {
        auto reference = makeProcessor();
        reference->setCurrentProgram (program);
        expected[reference->getProgramName (program)] = valuesIn (*savedXml (*reference));
    }
    processor->prepareToPlay (48000.0, 128);

    // Each picker picks again once a save has ended since its last pick, so that no thread keeps the others from
    // the program lock for long.
    std::atomic<bool> stop{false};
    std::atomic<int> savesEnded{0};
    int mixed = 0, saves = 0;
    juce::String firstMix;
    {
        processor->setCurrentProgram (programA);
        int savesSeenByTheAudioThread = -1;
        Rendering audio (*processor,
                         [&] (int block)
                         {
                             if (savesEnded.load() == savesSeenByTheAudioThread)
                                 return;
                             savesSeenByTheAudioThread = savesEnded.load();
                             if (block % 2 == 0)
                                 processor->setCurrentProgram (programB);
                             else
                             {
                                 const vesk::AudioBlockScope insideABlock;
                                 processor->setCurrentProgram (programB);
                             }
                         });
        std::thread hostUi (
            [&]
            {
                while (!stop.load())
                {
                    const int seen = savesEnded.load();
                    processor->setCurrentProgram (programA);
                    while (savesEnded.load() == seen && !stop.load())
                        std::this_thread::yield();
                }
            });
        std::thread saver (
            [&]
            {
                for (; saves < 1500; ++saves, ++savesEnded)
                {
                    const auto state = savedXml (*processor);
                    const auto name = presetIn (*state);
                    const auto found = expected.find (name);
                    if (found == expected.end() || valuesIn (*state) != found->second)
                    {
                        if (mixed++ == 0)
                            firstMix = name;
                    }
                }
                stop = true;
            });
        saver.join();
        hostUi.join();
    }
    EXPECT_EQ (mixed, 0) << mixed << " of " << saves << " saves held another program's values, the first named \""
                         << firstMix << "\"";

    const auto last = savedXml (*processor);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    const auto after = savedXml (*processor);
    EXPECT_EQ (presetIn (*after), presetIn (*last));
    EXPECT_EQ (valuesIn (*after), valuesIn (*last));
}

/*
 * Tests the plug-in's preset discovery and preset loading against a recording indexer and the test
 * host. Indexer points the indexer and metadata-receiver callback tables back at itself through
 * their data pointers and keeps the file types, locations, presets and errors they report. The
 * ClapPresets fixture points HOME at a fresh temporary folder that holds one valid user preset and
 * one XML file that is not a preset. The tests check what discovery declares and reports, that
 * loading a factory key or a user file changes the pitch played and bad requests are refused, and
 * that after a load the host is told to rescan and mark the project changed.
 */
#include <gtest/gtest.h>

#include "../support/ToneMeasure.h"
#include "ClapPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace clap = vesk::clap;
namespace fs = std::filesystem;

namespace
{
// What a host's preset indexer records: the provider's declarations and the presets it reports.
struct Indexer
{
    struct Location
    {
        std::uint32_t flags, kind;
        std::string name;
        std::optional<std::string> location;
    };
    // One reported preset; key stays empty for presets reported without one, and flags, plugin ids
    // and features are filled by the callbacks that follow beginPreset.
    struct Entry
    {
        std::string name;
        std::optional<std::string> key;
        std::uint32_t flags = 0;
        std::vector<std::string> pluginIds, features;
    };

    Indexer()
    {
        indexer.clapVersion = clap::clapVersion;
        indexer.name = "Brennik test indexer";
        indexer.indexerData = this;
        indexer.declareFiletype = [] (const clap::PresetIndexer* i, const clap::PresetFiletype* type)
        {
            // A file type without an extension is recorded as an empty string, so it still counts.
            from (i).extensions.emplace_back (type->fileExtension != nullptr ? type->fileExtension : "");
            return true;
        };
        indexer.declareLocation = [] (const clap::PresetIndexer* i, const clap::PresetLocation* l)
        {
            // A null location, as the test expects for the plug-in's own presets, becomes nullopt
            // rather than an empty path.
            from (i).locations.push_back (
                {l->flags, l->kind, l->name,
                 l->location != nullptr ? std::optional<std::string> (l->location) : std::nullopt});
            return true;
        };
        // Soundpacks are accepted and ignored; the indexer offers no extensions.
        indexer.declareSoundpack = [] (const clap::PresetIndexer*, const clap::PresetSoundpack*) { return true; };
        indexer.getExtension = [] (const clap::PresetIndexer*, const char*) -> const void* { return nullptr; };

        receiver.receiverData = this;
        // Each receiver callback finds the Indexer through receiverData; those whose data the
        // tests never check do nothing.
        receiver.onError = [] (const clap::PresetMetadataReceiver* r, std::int32_t, const char* message)
        { of (r).errors.emplace_back (message); };
        // beginPreset opens a new entry; addPluginId, setFlags and addFeature then write to
        // presets.back(), so they rely on a beginPreset having come first.
        receiver.beginPreset = [] (const clap::PresetMetadataReceiver* r, const char* name, const char* key)
        {
            Entry entry;
            entry.name = name != nullptr ? name : "";
            // A null key stays nullopt, which lets the test tell presets reported without a key
            // from factory ones.
            if (key != nullptr)
                entry.key = key;
            of (r).presets.push_back (entry);
            return true;
        };
        // Stored as abi, a colon, then the id, the form the discovery test compares against.
        receiver.addPluginId = [] (const clap::PresetMetadataReceiver* r, const clap::UniversalPluginId* id)
        { of (r).presets.back().pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
        receiver.setSoundpackId = [] (const clap::PresetMetadataReceiver*, const char*) {};
        receiver.setFlags = [] (const clap::PresetMetadataReceiver* r, std::uint32_t flags)
        { of (r).presets.back().flags = flags; };
        receiver.addCreator = [] (const clap::PresetMetadataReceiver*, const char*) {};
        receiver.setDescription = [] (const clap::PresetMetadataReceiver*, const char*) {};
        receiver.setTimestamps = [] (const clap::PresetMetadataReceiver*, clap::Timestamp, clap::Timestamp) {};
        receiver.addFeature = [] (const clap::PresetMetadataReceiver* r, const char* feature)
        { of (r).presets.back().features.emplace_back (feature); };
        receiver.addExtraInfo = [] (const clap::PresetMetadataReceiver*, const char*, const char*) {};
    }

    // Both recover the Indexer from a table's data pointer, so the Indexer must outlive any
    // provider using its tables, and a copy would still point at the original.
    static Indexer& from (const clap::PresetIndexer* i) { return *static_cast<Indexer*> (i->indexerData); }
    static Indexer& of (const clap::PresetMetadataReceiver* r) { return *static_cast<Indexer*> (r->receiverData); }

    clap::PresetIndexer indexer{};
    clap::PresetMetadataReceiver receiver{};
    std::vector<std::string> extensions;
    std::vector<Location> locations;
    std::vector<Entry> presets;
    std::vector<std::string> errors;
};

// A home of the test's own whose user preset folder holds one preset and one file that is none.
class ClapPresets : public ::testing::Test
{
protected:
    ClapPresets()
    {
        // mkdtemp rewrites the X's in place and creates a unique directory, which is why the
        // pattern is a writable array.
        char pattern[] = "/tmp/brennik-clap-presets-XXXXXX";
        home = mkdtemp (pattern);
        if (const char* old = std::getenv ("HOME"))
            savedHome = old;
        // HOME is replaced and XDG_CONFIG_HOME removed so the plug-in looks for its user folder
        // under this temporary home, at the .config path built below.
        setenv ("HOME", home.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");

        // The valid preset sits in a subfolder, so the test's crawl has to recurse to find it.
        userFolder = home / ".config" / "Brennik" / "Presets";
        fs::create_directories (userFolder / "Leads");
        // The preset sets p1Transpose to 12, which the load test hears as 880 Hz instead of 440
        // Hz.
        std::ofstream (userFolder / "Leads" / "Octave Up.xml")
            << "<?xml version=\"1.0\"?>\n<BrennikPreset name=\"Octave Up\" category=\"Lead\">"
               "<Param id=\"p1Transpose\" value=\"12\"/></BrennikPreset>\n";
        // Well-formed XML but not a preset, so the provider has to reject it and report one error.
        std::ofstream (userFolder / "Broken.xml") << "<?xml version=\"1.0\"?>\n<NotAPreset/>\n";
    }

    ~ClapPresets() override
    {
        // HOME is restored only when it was set before; the temporary folder and both files are
        // removed in every case.
        if (savedHome)
            setenv ("HOME", savedHome->c_str(), 1);
        fs::remove_all (home);
    }

    fs::path home, userFolder;
    std::optional<std::string> savedHome;
};
} // namespace

TEST_F (ClapPresets, DiscoveryListsTheFactoryPresetsAndTheUserFolder)
{
    vesk::test::ClapTestHost host;
    ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
    const auto* factory =
        static_cast<const clap::PresetDiscoveryFactory*> (host.entry->getFactory (clap::presetDiscoveryFactoryId));
    ASSERT_NE (factory, nullptr);
    // The compat factory id must return the same factory object as the main id.
    EXPECT_EQ (host.entry->getFactory (clap::presetDiscoveryFactoryIdCompat), factory);
    ASSERT_EQ (factory->count (factory), 1u);
    const auto* descriptor = factory->getDescriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);
    // Exactly one provider: index 1 is already past the end.
    EXPECT_EQ (factory->getDescriptor (factory, 1), nullptr);

    Indexer indexer;
    // An unknown provider id is refused; only the descriptor's own id creates one.
    EXPECT_EQ (factory->create (factory, &indexer.indexer, "com.example.other"), nullptr);
    const auto* provider = factory->create (factory, &indexer.indexer, descriptor->id);
    ASSERT_NE (provider, nullptr);
    // init is where the provider declares its file types and locations, so the checks below depend
    // on it running first.
    ASSERT_TRUE (provider->init (provider));

    EXPECT_EQ (indexer.extensions, std::vector<std::string>{"xml"});
    ASSERT_EQ (indexer.locations.size(), 2u);
    // Order matters: first the plug-in's own factory location with no path, then the user folder
    // as a file location.
    const auto& inPlugin = indexer.locations[0];
    EXPECT_EQ (inPlugin.kind, clap::presetLocationPlugin);
    EXPECT_EQ (inPlugin.flags, clap::presetIsFactoryContent);
    EXPECT_FALSE (inPlugin.location.has_value());
    const auto& inFolder = indexer.locations[1];
    EXPECT_EQ (inFolder.kind, clap::presetLocationFile);
    EXPECT_EQ (inFolder.flags, clap::presetIsUserContent);
    ASSERT_TRUE (inFolder.location.has_value());
    EXPECT_EQ (fs::path (*inFolder.location), userFolder);

    // Factory presets are requested through the plug-in location with a null path; each one's key
    // is its index as decimal text, 0 to 125, and index 0 is "Init".
    ASSERT_TRUE (provider->getMetadata (provider, clap::presetLocationPlugin, nullptr, &indexer.receiver));
    ASSERT_EQ (indexer.presets.size(), 126u);
    for (std::size_t i = 0; i < indexer.presets.size(); ++i)
    {
        const auto& preset = indexer.presets[i];
        EXPECT_EQ (preset.key, std::to_string (i));
        EXPECT_FALSE (preset.name.empty());
        EXPECT_EQ (preset.flags, clap::presetIsFactoryContent);
        EXPECT_EQ (preset.pluginIds, std::vector<std::string>{"clap:com.quenlow.brennik"});
    }
    EXPECT_EQ (indexer.presets[0].name, "Init");

    // The host crawls the folder for the declared file type and asks about each file.
    indexer.presets.clear();
    // Both XML files are offered to the provider; exactly one is rejected with one error, and only
    // the accepted file adds a preset entry.
    int rejected = 0;
    for (const auto& entry : fs::recursive_directory_iterator (*inFolder.location))
        if (entry.path().extension() == ".xml")
            if (!provider->getMetadata (provider, clap::presetLocationFile, entry.path().c_str(), &indexer.receiver))
                ++rejected;
    EXPECT_EQ (rejected, 1);
    EXPECT_EQ (indexer.errors.size(), 1u);
    ASSERT_EQ (indexer.presets.size(), 1u);
    EXPECT_EQ (indexer.presets[0].name, "Octave Up");
    // A file preset has no load key; its path alone identifies it.
    EXPECT_FALSE (indexer.presets[0].key.has_value());
    EXPECT_EQ (indexer.presets[0].flags, clap::presetIsUserContent);
    // The category attribute "Lead" appears as the lowercase feature "lead".
    EXPECT_EQ (indexer.presets[0].features, std::vector<std::string>{"lead"});

    // Destroyed while indexer is still in scope, since the provider was created with pointers into
    // it.
    provider->destroy (provider);
}

TEST_F (ClapPresets, LoadingAFactoryKeyOrAUserFileChangesWhatPlays)
{
    constexpr double rate = 48000.0;
    // 480-frame blocks at 48 kHz are 10 ms each.
    vesk::test::ClapPlayer player (rate, 480);
    ASSERT_TRUE (player.ready()) << player.error;
    const auto* plugin = player.clapPlugin();
    const auto& host = player.testHost();
    ASSERT_NE (host.extension<clap::PluginPresetLoad> (plugin, clap::extPresetLoad), nullptr);
    EXPECT_EQ (host.extension<clap::PluginPresetLoad> (plugin, clap::extPresetLoadCompat),
               host.extension<clap::PluginPresetLoad> (plugin, clap::extPresetLoad));

    // Holds key 69 for 0.3 s and returns only that part, then releases it and renders 0.4 s more
    // so the release is played out before the next step.
    auto playA = [&player]
    {
        player.noteOn (69);
        const auto held = player.render (0.3);
        player.noteOff (69);
        player.render (0.4);
        return held;
    };

    // A fresh instance plays both pulses, the triangle and the noise voice; the factory "Init"
    // plays pulse 1 alone, and the user preset puts it an octave up.
    ASSERT_TRUE (player.loadPreset (clap::presetLocationPlugin, nullptr, "0"));
    EXPECT_EQ (player.get ("p2Enabled"), 0.0);
    const auto init = playA();
    // "Init" must sound within 5 cents of 440 Hz, the expected pitch of key 69.
    EXPECT_NEAR (tone::centsBetween (tone::frequencyByZeroCrossings (init, rate, 4800), 440.0), 0.0, 5.0);

    const auto file = (userFolder / "Leads" / "Octave Up.xml").string();
    // A user file is loaded by its absolute path, with no key.
    ASSERT_TRUE (player.loadPreset (clap::presetLocationFile, file.c_str(), nullptr));
    EXPECT_EQ (player.get ("p1Transpose"), 12.0);
    const auto octaveUp = playA();
    EXPECT_NEAR (tone::centsBetween (tone::frequencyByZeroCrossings (octaveUp, rate, 4800), 880.0), 0.0, 5.0);
    // Two successful loads counted, neither with a reported error.
    EXPECT_EQ (host.presetsLoaded, 2);
    EXPECT_TRUE (host.presetLoadErrors.empty());

    // Anything else is refused, reported to the host, and leaves the sound alone.
    const auto broken = (userFolder / "Broken.xml").string();
    const auto missing = (userFolder / "Missing.xml").string();
    struct Refused
    {
        std::uint32_t kind;
        const char* location;
        const char* key;
    };
    // Refused in turn: key 126, one past the last factory index; a negative key; a key with
    // trailing characters; no key; the non-preset file; a file that does not exist; a relative
    // path; and an unsupported location kind.
    for (const auto& r :
         {Refused{clap::presetLocationPlugin, nullptr, "126"}, Refused{clap::presetLocationPlugin, nullptr, "-1"},
          Refused{clap::presetLocationPlugin, nullptr, "1x"}, Refused{clap::presetLocationPlugin, nullptr, nullptr},
          Refused{clap::presetLocationFile, broken.c_str(), nullptr},
          Refused{clap::presetLocationFile, missing.c_str(), nullptr},
          Refused{clap::presetLocationFile, "Leads/Octave Up.xml", nullptr}, Refused{7, nullptr, "0"}})
        EXPECT_FALSE (player.loadPreset (r.kind, r.location, r.key)) << (r.key != nullptr ? r.key : r.location);
    // Each of the eight refusals is reported once; the load count stays at 2 and p1Transpose keeps
    // the user preset's 12.
    EXPECT_EQ (host.presetLoadErrors.size(), 8u);
    EXPECT_EQ (host.presetsLoaded, 2);
    EXPECT_EQ (player.get ("p1Transpose"), 12.0);
}

// A host keeps its own copy of every value, which it shows and automates. After a preset load it is told to
// read them all again, and that the project changed; then it holds every value the preset set. A host whose
// main loop offers the plug-in no timer hears it from the main-thread callbacks that the plug-in asks for; one
// that offers timers is never asked for a callback.
TEST_F (ClapPresets, ALoadedPresetHasTheHostRescanEveryValueAndMarksTheProjectChanged)
{
    // Repeated for each main-loop kind the test host offers.
    for (const auto& kind : vesk::test::hostMainLoopKinds)
    {
        SCOPED_TRACE (kind.name);
        vesk::test::ClapPlayer player (48000.0, 480, kind.mainLoop);
        ASSERT_TRUE (player.ready()) << player.error;
        const auto* plugin = player.clapPlugin();
        const auto& host = player.testHost();
        const auto* params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        ASSERT_NE (params, nullptr);
        // Captures each parameter's name and current value by index; taken right after a rescan,
        // it stands for the copy the host keeps.
        const auto readAll = [plugin, params]
        {
            std::vector<std::pair<std::string, double>> values;
            for (std::uint32_t i = 0; i < params->count (plugin); ++i)
            {
                clap::ParamInfo info{};
                double value = NAN;
                params->getInfo (plugin, i, &info);
                params->getValue (plugin, info.id, &value);
                values.emplace_back (info.name, value);
            }
            return values;
        };

        // The new volume is rendered and the main loop turned, so held starts equal to the
        // plug-in's state.
        player.set ("masterVolume", 0.123);
        player.render (0.05);
        player.idle();
        auto held = readAll();

        // "Acid Pluck Bass", then two more.
        for (const char* key : {"10", "3", "57"})
        {
            SCOPED_TRACE (key);
            // Counts taken before the load, so only rescans and dirty marks caused by this load
            // are checked.
            const auto rescansBefore = host.rescans.size();
            const auto dirtyBefore = host.dirtyMarks;

            ASSERT_TRUE (player.loadPreset (clap::presetLocationPlugin, nullptr, key));
            // Turns the main loop so the plug-in's queued notices reach the host.
            player.idle();
            // The host hears of the preset's values through the rescan alone, not as edits of its own.
            const auto reported = player.reportedValueEvents;
            player.render (0.05);
            EXPECT_EQ (player.reportedValueEvents, reported);

            // Only rescans recorded from rescansBefore on count.
            const bool valuesRescanned =
                std::any_of (host.rescans.begin() + (std::ptrdiff_t)rescansBefore, host.rescans.end(),
                             [] (std::uint32_t flags) { return (flags & clap::paramRescanValues) != 0; });
            EXPECT_TRUE (valuesRescanned);
            EXPECT_GT (host.dirtyMarks, dirtyBefore);
            // held is refreshed only on a values rescan, as a host would do; without one it keeps
            // the old values and the comparison below lists each that changed.
            if (valuesRescanned)
                held = readAll();
            const auto holds = readAll();
            std::string wrong;
            // Every parameter whose host copy differs from the plug-in's is listed with both
            // values, so one failure shows them all.
            for (std::size_t i = 0; i < holds.size(); ++i)
                if (held[i].second != holds[i].second)
                    wrong += held[i].first + ": host " + std::to_string (held[i].second) + ", plug-in " +
                             std::to_string (holds[i].second) + "\n";
            EXPECT_TRUE (wrong.empty()) << wrong;
        }

        // A host that offers timers must never have been asked for a main-thread callback.
        if (kind.mainLoop.timers)
        {
            EXPECT_EQ (host.callbackRequests.load(), 0);
        }
        // The test host records each call made off its main thread; the list must stay empty.
        EXPECT_EQ (host.offMainThreadCalls(), std::vector<std::string>{});
    }
}

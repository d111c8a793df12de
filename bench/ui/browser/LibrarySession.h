#pragma once

#include "presets/PresetXml.h"
#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikLookAndFeel.h"

#include "FreshHome.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace benchsupport
{
// A processor whose user library lies in a temporary folder of its own, removed with it.
struct TemporaryLibrary
{
    explicit TemporaryLibrary (const char* folderName)
        : appData (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile (folderName, {}, false))
    {
        appData.createDirectory();
        processor = std::make_unique<BrennikProcessor> (appData);
    }
    ~TemporaryLibrary()
    {
        processor.reset();
        appData.deleteRecursively();
    }
    TemporaryLibrary (const TemporaryLibrary&) = delete;
    TemporaryLibrary& operator= (const TemporaryLibrary&) = delete;

    // Writes count copies of the first factory preset straight into the library, the i-th into the folder and under
    // the name place (i) gives, reads the library as a user's library is read, and marks every tenth user preset a
    // favourite.
    void fill (int count, const std::function<std::pair<juce::String, juce::String> (int)>& place)
    {
        auto& presets = processor->presetManager;
        auto preset = *presets.getPreset (0);
        const auto root = presets.getUserPresetDirectory();
        for (int i = 0; i < count; ++i)
        {
            const auto [folderName, name] = place (i);
            const auto folder = root.getChildFile (folderName);
            folder.createDirectory();
            preset.name = name;
            juce::XmlElement xml ("BrennikPreset");
            vesk::writePresetXml (preset, xml);
            xml.writeTo (folder.getChildFile (name + ".xml"));
        }
        presets.refreshUserPresets();

        for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); i += 10)
            presets.favorites.add (presets.favoriteKey (i));
        presets.saveFavorites();
    }

    const juce::File appData;
    std::unique_ptr<BrennikProcessor> processor;
};

// The framework, a look and feel and the libraries of one benchmark program below a fresh HOME, each library made
// once, for its size, when first asked for. Made once in the process and shut down as it exits.
template <typename Library> struct LibrarySession
{
    LibrarySession()
    {
        useFreshHome();
        // The framework's list of what it deletes at shutdown is made now, so that it outlives this session.
        juce::Desktop::getInstance();
    }

    Library& library (int size)
    {
        auto& library = libraries[size];
        if (library == nullptr)
            library = std::make_unique<Library> (size);
        return *library;
    }

    static void pump()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    static LibrarySession& get()
    {
        static LibrarySession s;
        return s;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    vesk::ui::BrennikLookAndFeel look;
    std::map<int, std::unique_ptr<Library>> libraries;
};
} // namespace benchsupport

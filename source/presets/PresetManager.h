#pragma once

#include "presets/Preset.h"
#include "presets/PresetList.h"
#include "presets/PublishedPresets.h"
#include "presets/UserLibraryCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk
{
// The preset list (factory presets first, then the user library on disk), the default
// table from which factory presets are made, and the user's favourites.
// Message thread only (and the host's program and state calls); never the audio thread. Every change
// to the preset list happens on the message thread under lockList(); another thread reads the list
// only while it holds that lock.
class PresetManager
{
public:
    // appDataFolder: the "Brennik" folder holding "Presets" and the favourites file;
    // empty means the user's real application-data folder.
    explicit PresetManager (const juce::File& appDataFolder = {});
    ~PresetManager();

    // The per-user "Brennik" folder of every file the plug-in keeps for the user (presets,
    // favourites, editor settings, crash files): $XDG_CONFIG_HOME/Brennik when that variable
    // holds an absolute path, else ~/.config/Brennik; an existing ~/.config/Brennik is kept
    // while the XDG folder does not exist yet. Creates nothing.
    static juce::File defaultAppDataFolder();

    // The ids recorded when the current sound is saved or exported: the default table's
    // ids, then the Modern filter and cross-modulation settings.
    static const juce::StringArray& savedParameterIds();

    Preset makePreset (const juce::String& name, std::initializer_list<std::pair<juce::String, float>> list) const;
    bool applyPreset (int index, juce::AudioProcessorValueTreeState& apvts) const;

    const juce::String& getPresetName (int index) const;
    juce::String getPresetGroup (int index) const;
    const Preset* getPreset (int index) const;
    int getPresetEngineMode (int index) const;
    bool presetHasStepSeqData (int index) const;
    bool getPresetStepSeqData (int index, std::array<StepSequenceData, 8>& out) const;
    int getFirstPresetInGroup (const juce::String& group) const;
    juce::File getPresetFile (int index) const;
    int indexOfPresetFile (const juce::File& file) const;
    int indexOfPreset (const juce::String& name, const juce::String& group) const;
    // The same in a list whose first factoryCount presets are the factory library.
    static int indexOfPreset (const PresetList& list, std::size_t factoryCount, const juce::String& name,
                              const juce::String& group);
    int getNumPresets() const { return (int)presets.size(); }

    // Preset files
    bool savePresetToFile (const Preset& preset, const juce::File& file) const;
    std::optional<Preset> loadPresetFromFile (const juce::File& file) const;

    // User library
    juce::File getUserPresetDirectory() const;
    std::vector<juce::String> getUserGroups() const;
    bool createUserGroup (const juce::String& path);
    void loadUserPresets();
    // Reads the user library again, every file of it.
    void refreshUserPresets();
    // Follows a change this process made to the files named alone (wrote, replaced or removed them): they are read
    // as they are now and the list changes as a reading of the whole library would change it, without reading any
    // other file, so changes that other programs made meanwhile wait for the next whole reading. Where only a whole
    // reading can tell (a library at the bounds of what one reading looks at, a file reached through a link), it is
    // one.
    void refreshUserPresets (const std::vector<juce::File>& changed);
    // What the last reading of the user library left out: links it did not follow out of the
    // library and folders beyond its bounds, as paths relative to the user preset folder.
    const juce::StringArray& getSkippedLibraryPaths() const { return skippedInLibrary; }
    // False when the last reading stopped at the bound on what one reading looks at: the folders
    // named in getSkippedLibraryPaths() may then hold presets that are not listed.
    bool libraryLookedAtInFull() const { return lookedAtWholeLibrary; }
    // Held while the preset list changes; take it to read the list from a thread other than the
    // message thread (a host saving the state from a worker), and keep the reading short.
    std::unique_lock<std::mutex> lockList() const { return std::unique_lock<std::mutex> (listLock.mutex); }
    // The preset list as it is now, for any thread but the audio thread: an immutable copy that later changes
    // to the library leave alone.
    std::shared_ptr<const PresetList> programs() const;
    // The list as the library last changed it, for the audio thread (PublishedPresets).
    PublishedPresets& publishedPrograms() noexcept { return published; }
    const PublishedPresets& publishedPrograms() const noexcept { return published; }
    // The file that saving name into group writes.
    juce::File userPresetFile (const juce::String& name, const juce::String& group) const;
    bool userPresetExists (const juce::String& name, const juce::String& group) const;
    // The name of the listed preset whose file saving name into group would write; names that
    // clean to the same file name ("Bass?", "Bass_") share one. The name itself when no listed
    // preset has that file.
    juce::String userPresetOwner (const juce::String& name, const juce::String& group) const;
    bool saveUserPreset (const juce::String& name, juce::AudioProcessorValueTreeState& apvts,
                         const std::array<StepSequenceData, 8>* stepData, const juce::String& group,
                         bool includeRouting);

    // Editing
    int duplicatePreset (int index);
    bool renameUserPreset (int index, const juce::String& newName);
    bool moveUserPreset (int index, const juce::String& group);
    bool renameUserGroup (const juce::String& oldGroup, const juce::String& newGroup);
    int deleteUserGroup (const juce::String& group);
    void deleteUserPreset (int index);

    // Favourites
    juce::File favoritesFile() const;
    juce::String favoriteKey (int index) const;
    void loadFavorites();
    void saveFavorites() const;
    bool isFavorite (int index) const;
    // isFavorite of each of the indices, in their order, with one look-up of the favourites for all.
    std::vector<bool> favoriteMarks (const std::vector<int>& indices) const;
    void setFavorite (int index, bool favourite);
    void rekeyFavorite (const juce::String& oldKey, const juce::String& newKey);
    void rekeyFavoritePrefix (const juce::String& oldGroup, const juce::String& newGroup);
    std::vector<int> getFavoriteIndices() const;

    // Import and export
    bool exportPreset (const juce::String& name, juce::AudioProcessorValueTreeState& apvts, const juce::File& file,
                       const std::array<StepSequenceData, 8>* stepData) const;
    bool exportBank (const juce::String& name, const std::vector<int>& indices, const juce::File& file) const;
    // At most maxBankEntries entries of one bank are imported; later ones are skipped.
    static constexpr int maxBankEntries = 10000;

    // What an import did. Only presets whose files are on disk to stay count as imported.
    struct ImportResult
    {
        // Why the first preset that was not imported was not.
        enum class Problem
        {
            none,
            diskFull,       // no space left, or over the user's quota
            noPermission,   // the folder may not be written (or lies on a read-only file system)
            writeFailed,    // any other failure to write or to sync
            outsideLibrary, // its group's folder is reached through a link out of the library
            tooManyEntries  // past maxBankEntries
        };

        bool recognised = false; // the file is a preset or bank file
        int presets = 0;         // the presets it holds
        int imported = 0;
        Problem problem = Problem::none;
        juce::File firstFile; // the file written for the first imported preset
        int firstIndex = -1;  // its list index after the reload
    };

    // A bank file, which the result of importBankFile counts as recognised only when it is one.
    ImportResult importBankFile (const juce::File& file);
    // A preset file or a bank file, told apart by the root element.
    ImportResult importAnyFile (const juce::File& file);
    int importBank (const juce::File& file, juce::File* firstImported);
    int importPreset (const juce::File& file);

    PresetList presets;
    std::vector<std::pair<juce::String, float>> defaults;
    juce::StringArray favorites;
    size_t factoryCount = 0;

private:
    void buildDefaults();
    void buildPresets();
    // The user library's presets as the folder holds them now, read or, with useCache, taken from the shared cache.
    std::shared_ptr<const std::vector<Preset>> readUserPresets (bool useCache);
    // The last reading with the files named as they are now; null where only a whole reading can tell.
    std::shared_ptr<const std::vector<Preset>> followUserFiles (const std::vector<juce::File>& changed);
    void replaceUserPresets (std::shared_ptr<const std::vector<Preset>> user);
    bool isUserIndex (int index) const;
    // Whether a folder or file, with every link resolved, lies in the user preset folder (or is
    // it): nothing is created, written, moved or deleted anywhere else.
    bool insideLibrary (const juce::File& file) const;
    juce::File existingUserFile (int index) const; // empty unless a user preset's file exists
    Preset captureCurrentSound (const juce::String& name, juce::AudioProcessorValueTreeState& apvts,
                                const std::array<StepSequenceData, 8>* stepData) const;
    bool moveUserFile (const juce::File& oldFile, const juce::File& newFile) const; // never replaces a file
    void finishUserFileMove (const juce::File& oldFile, const juce::File& newFile);
    void pruneEmptyFolders (juce::File folder) const;
    // The folder for an entry's group, created when missing (error: the errno value of a failed creation).
    juce::File importFolderFor (const juce::XmlElement& entry, int& error) const;
    ImportResult::Problem importFolderProblem (const juce::File& folder, int error) const;
    void finishImport (ImportResult& result);
    int firstUserIndexOfFile (const juce::File& file) const;

    // Re-reads the favourites file, applies one change to what it holds and writes the
    // result; change returns whether it altered the list.
    void updateFavorites (const std::function<bool (juce::StringArray&)>& change, bool writeWhenUnchanged);

    juce::File appDataFolder;
    // The last reading of the user library, followed through this process's changes to single files: the stamps of
    // the files it listed, in path order, taken before they were read; the presets it made of them; and at least as
    // many entries as it counted against the bounds of LibraryWalk.
    std::vector<UserLibraryCache::Stamp> lastReadStamps;
    std::shared_ptr<const std::vector<Preset>> lastReadPresets;
    int lastReadListed = 0;
    int lastReadLookedAt = 0;
    juce::StringArray skippedInLibrary;
    bool lookedAtWholeLibrary = true;
    // Each copy of a manager has a lock of its own.
    struct ListLock
    {
        ListLock() = default;
        ListLock (const ListLock&) {}
        ListLock& operator= (const ListLock&) { return *this; }
        std::mutex mutex;
    };
    mutable ListLock listLock;
    PublishedPresets published;
};

// The name shown for an index outside the list.
extern const juce::String emptyName;
} // namespace vesk

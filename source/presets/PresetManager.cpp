/*
 * Keeps the preset list of one plugin instance: a factory library built once per process from the
 * default table and shared by every manager, followed by the user library read from preset files
 * below the app-data folder. Readers get snapshots of the list copied under a lock, and each
 * change is published as a new snapshot. Every edit of the user library (save, duplicate, rename,
 * move, delete, group changes, import) first changes files, then calls refreshUserPresets with the
 * files it touched. That call either patches the last reading in place or rereads the whole
 * folder, using a cache keyed by file stamps. Favourites are keys (a factory name with its engine
 * mode, or a user file's path below the library), stored in a file beside the library, and each
 * change to them is a locked read-modify-write of that file.
 */
#include "presets/PresetManager.h"

#include "presets/FactoryPresets.h"
#include "presets/FileLock.h"
#include "presets/LibraryCleanup.h"
#include "presets/LibraryWalk.h"
#include "presets/NewFileBatch.h"
#include "presets/PresetPaths.h"
#include "presets/PresetXml.h"
#include "presets/UserLibraryCache.h"
#include "presets/XmlFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vesk
{
// Returned by reference from getPresetName for an index with no preset, so it has to outlive every
// call.
const juce::String emptyName{"---"};

namespace
{
// Entry j names the parameter that matches Preset::splitMap[j]. The map stores each parameter's
// plain value plus one: a plain value of 2 is saved as 3, and applyPreset subtracts the one again.
const char* const kSplitParamIds[8] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                                       "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};

// Settings outside the default table that still belong to a saved sound.
const char* const kExtraSavedIds[] = {"modFilterType",    "modFilterCutoff",   "modFilterReso",   "modFilterDrive",
                                      "modFilterEnvAmt",  "modFilterKeytrack", "modFilterAttack", "modFilterDecay",
                                      "modFilterSustain", "modFilterRelease",  "modOscCrossMode", "modOscCrossAmt"};

// Plain, unnormalised values. The table is the starting point of every preset that makePreset
// builds, and the first part of savedParameterIds, so its order is also the order in which
// captured presets list their ids.
const std::pair<const char*, float> kDefaultTable[] = {
    {"masterVolume", 0.8f},
    {"masterTune", 0.0f},
    {"region", 0.0f},
    {"p1Enabled", 1.0f},
    {"p1Duty", 1.0f},
    {"p1Volume", 15.0f},
    {"p1ConstVol", 1.0f},
    {"p1EnvLoop", 0.0f},
    {"p1SweepEnable", 0.0f},
    {"p1SweepPeriod", 0.0f},
    {"p1SweepNegate", 0.0f},
    {"p1SweepShift", 0.0f},
    {"p1Mix", 1.0f},
    {"p2Enabled", 0.0f},
    {"p2Duty", 1.0f},
    {"p2Volume", 15.0f},
    {"p2ConstVol", 1.0f},
    {"p2EnvLoop", 0.0f},
    {"p2SweepEnable", 0.0f},
    {"p2SweepPeriod", 0.0f},
    {"p2SweepNegate", 0.0f},
    {"p2SweepShift", 0.0f},
    {"p2Mix", 1.0f},
    {"triEnabled", 0.0f},
    {"triLinearReload", 127.0f},
    {"triLinearControl", 1.0f},
    {"triMix", 1.0f},
    {"noiseEnabled", 0.0f},
    {"noiseMode", 0.0f},
    {"noisePeriod", 0.0f},
    {"noiseVolume", 15.0f},
    {"noiseConstVol", 1.0f},
    {"noiseEnvLoop", 0.0f},
    {"noiseMix", 1.0f},
    {"noisePitchTrack", 1.0f},
    {"dpcmEnabled", 0.0f},
    {"dpcmRate", 15.0f},
    {"dpcmLoop", 0.0f},
    {"dpcmMix", 1.0f},
    {"dpcmSample", 0.0f},
    {"vrc6Enabled", 0.0f},
    {"vrc6P1Duty", 4.0f},
    {"vrc6P1Volume", 15.0f},
    {"vrc6P1Mix", 1.0f},
    {"vrc6P2Duty", 4.0f},
    {"vrc6P2Volume", 15.0f},
    {"vrc6P2Mix", 1.0f},
    {"vrc6SawRate", 42.0f},
    {"vrc6SawMix", 1.0f},
    {"p1Transpose", 0.0f},
    {"p2Transpose", 0.0f},
    {"triTranspose", 0.0f},
    {"vrc6P1Transpose", 0.0f},
    {"vrc6P2Transpose", 0.0f},
    {"vrc6SawTranspose", 0.0f},
    {"engineMode", 0.0f},
    {"modWaveform", 1.0f},
    {"modVoices", 8.0f},
    {"modAttack", 0.005f},
    {"modDecay", 0.1f},
    {"modSustain", 1.0f},
    {"modRelease", 0.1f},
    {"modUnison", 1.0f},
    {"modDetune", 0.0f},
    {"modPortaEnabled", 0.0f},
    {"modPortaTime", 0.1f},
    {"modVelToFilter", 0.0f},
    {"modVolume", 0.8f},
    {"modOscAEnabled", 1.0f},
    {"modOscBEnabled", 0.0f},
    {"modWaveformB", 1.0f},
    {"modOscBLevel", 0.8f},
    {"modOscBDetune", 0.0f},
    {"velocitySens", 0.0f},
    {"pitchBendRange", 2.0f},
    {"midiMode", 1.0f},
    {"portaEnabled", 0.0f},
    {"portaTime", 0.1f},
    {"lfoEnabled", 0.0f},
    {"lfoRate", 5.0f},
    {"lfoVibratoDepth", 0.0f},
    {"lfoTremoloDepth", 0.0f},
    {"arpEnabled", 0.0f},
    {"arpPattern", 0.0f},
    {"arpRate", 8.0f},
    {"arpOctaves", 1.0f},
    {"arpGate", 0.8f},
    {"bcEnabled", 0.0f},
    {"bcBitDepth", 16.0f},
    {"bcRateReduce", 1.0f},
    {"bcMix", 1.0f},
    {"fltEnabled", 0.0f},
    {"fltType", 0.0f},
    {"fltCutoff", 1000.0f},
    {"fltResonance", 0.707f},
    {"chEnabled", 0.0f},
    {"chRate", 0.5f},
    {"chDepth", 0.25f},
    {"chMix", 0.3f},
    {"dlEnabled", 0.0f},
    {"dlTime", 375.0f},
    {"dlFeedback", 0.4f},
    {"dlMix", 0.3f},
    {"rvEnabled", 0.0f},
    {"rvSize", 0.4f},
    {"rvDamping", 0.5f},
    {"rvWidth", 0.8f},
    {"rvMix", 0.2f},
    {"vrc6P1Enabled", 1.0f},
    {"vrc6P2Enabled", 1.0f},
    {"vrc6SawEnabled", 1.0f},
    {"p1Pan", 0.0f},
    {"p2Pan", 0.0f},
    {"triPan", 0.0f},
    {"noisePan", 0.0f},
    {"dpcmPan", 0.0f},
    {"vrc6P1Pan", 0.0f},
    {"vrc6P2Pan", 0.0f},
    {"vrc6SawPan", 0.0f},
    {"seqEnabled", 0.0f},
    {"seqRate", 8.0f},
    {"seqSyncEnabled", 0.0f},
    {"seqSyncDiv", 4.0f},
    {"arpSyncEnabled", 0.0f},
    {"arpSyncDiv", 3.0f},
    {"dlSyncEnabled", 0.0f},
    {"dlSyncDiv", 2.0f},
};

// Converts through the parameter's own range before setting it, so presets can hold values in the
// units the parameter displays. setValueNotifyingHost also reports each change to the host.
void setPlainValue (juce::RangedAudioParameter& param, float plain)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
}

// Lets captureCurrentSound leave the step data out of a preset when all eight channels are empty.
bool anyChannelHasSteps (const std::array<StepSequenceData, 8>& data)
{
    return std::any_of (data.begin(), data.end(), [] (const StepSequenceData& s) { return s.hasSteps(); });
}

// Deletes a folder only when it is empty; hidden entries count.
bool removeIfEmpty (const juce::File& folder)
{
    // Returns false without deleting anything when the folder holds anything at all;
    // pruneEmptyFolders relies on this to stop at the first folder still in use.
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        return false;
    return folder.deleteFile();
}

// A plain rename, without a copying fallback; it fails when the target would lie inside the
// source. Callers check first that nothing lies at the target.
bool moveEntry (const juce::File& from, const juce::File& to)
{
    // On POSIX, rename silently replaces an existing file at the target, which is why callers
    // check the target first. It also fails across file systems instead of copying.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// "<name> copy", then "<name> copy <n>"; a long name is cut so that its file stem keeps the
// whole suffix, which the cleaner would otherwise cut off (and with it every difference).
juce::String duplicateName (const juce::String& name, int n)
{
    // n of 1 (or less) gives " copy", and n = 3 gives " copy 3". Only the name is cut, and only by
    // the bytes the suffix needs, so the result fits maxStemBytes with the suffix whole.
    const auto suffix = n < 2 ? juce::String (" copy") : " copy " + juce::String (n);
    return cutToBytes (name, maxStemBytes - suffix.getNumBytesAsUTF8()) + suffix;
}

// User favourite keys are library-relative file paths, so they end in ".xml". rekeyFavoritePrefix
// uses this test to leave factory keys alone.
bool isUserKey (const juce::String& key)
{
    return key.endsWith (".xml");
}

// The group of a file of the user library: the path of its folder below the library, empty for the top folder.
juce::String groupOf (const juce::File& file, const juce::File& root)
{
    // A file directly in the library has the empty group. A file two folders down has the relative
    // path of both folders as its group.
    const auto parent = file.getParentDirectory();
    return parent == root ? juce::String() : relativePath (parent, root);
}

// The order of the user library: top folder first, then groups, then stems, each ignoring case; exact text breaks
// ties so that the order stays strict (groups that differ only in case would otherwise not be).
auto libraryRank (const juce::File& file, const juce::String& group)
{
    // Tuples compare member by member. false sorts before true, so top-folder files lead. Then
    // come groups compared in upper case, exact group text, stems in upper case, and last the full
    // path, which no two files share. Example: groups "bass" and "Bass" tie in upper case and are
    // then ordered by their exact text.
    return std::make_tuple (group.isNotEmpty(), group.toUpperCase(), group,
                            file.getFileNameWithoutExtension().toUpperCase(), file.getFullPathName());
}

// How many folders deep below the library a file lies that a reading of the whole library lists under this very
// path (a preset file in the library or in a real folder below it, no link on the way, within the walk's depth);
// -1 for any other.
int listedDepth (const juce::File& file, const juce::File& root)
{
    // Zero-initialised stat buffer, reused for the file and then for each folder on the way up.
    struct stat info
    {
    };
    // lstat does not follow links, so a linked file, or anything that is not a regular file, gives
    // -1.
    if (!file.getFileName().endsWith (".xml") || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 ||
        !S_ISREG (info.st_mode))
        return -1;
    // Counts the folders between the file and root. Example: root/a/b/x.xml gives 2, and a file
    // directly in root gives 0.
    int depth = 0;
    // Climbs towards root. It gives -1 once the depth passes the walk's limit, when it reaches the
    // top of the file system (the file was never below root), or at a folder that lstat does not
    // report as a real directory, such as a link.
    for (auto folder = file.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
        if (++depth > LibraryWalk::maxDepth || folder == folder.getParentDirectory() ||
            ::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
            return -1;
    // Reached only when the climb hit root through real folders.
    return depth;
}

// Writes an imported preset through create under the first free numbered name of its stem in
// folder; written receives the file. create never replaces a file and reports a name taken
// meanwhile, which moves on to the next.
// Creates a folder with any missing parents; gives 0, or the errno value of the failure.
int createFolders (const juce::File& folder)
{
    // An existing folder needs nothing, so the recursion stops at the first existing ancestor and
    // then creates folders downwards.
    if (folder.isDirectory())
        return 0;
    // At the top of the file system the parent is the folder itself, and recursion stops there.
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (const int error = createFolders (parent); error != 0)
            return error;
    // mkdir's mode is reduced by the process umask. EEXIST with a directory in place means another
    // process created it meanwhile, which counts as success.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory()))
        return 0;
    // EEXIST with something else at the path is reported as ENOTDIR, so the caller learns that a
    // file blocks the folder.
    return errno == EEXIST ? ENOTDIR : errno;
}

// Turns an errno value into the problem an import reports. Any value not listed, zero included,
// becomes writeFailed.
PresetManager::ImportResult::Problem problemOf (int error)
{
    using Problem = PresetManager::ImportResult::Problem;
    // ENOSPC and EDQUOT both mean no room left; EACCES, EPERM and EROFS all mean the folder may
    // not be written.
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
            return Problem::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return Problem::noPermission;
        default:
            return Problem::writeFailed;
    }
}

// Gives true only when create wrote a file, and then written holds it. nextNumber comes from the
// caller by reference so that repeated stems share one counter.
bool claimImportName (const juce::File& folder, const juce::String& stem, int& nextNumber, juce::File& written,
                      const std::function<xmlfile::NewFile (const juce::File&)>& create)
{
    // Another process importing at the same time may take a free name first; then the next is tried.
    for (int attempt = 0; attempt < maxNameTries; ++attempt)
    {
        // An empty File from uniqueImportFile ends the attempt at once with false.
        const auto target = uniqueImportFile (folder, stem, nextNumber);
        if (target == juce::File())
            return false;

        // written succeeds, taken moves on to the next try, and any other outcome gives up without
        // trying again.
        const auto outcome = create (target);
        if (outcome == xmlfile::NewFile::written)
        {
            written = target;
            return true;
        }
        if (outcome != xmlfile::NewFile::taken)
            return false;
    }
    // Every try found its name taken.
    return false;
}
} // namespace

// An empty File argument selects the default app-data folder.
PresetManager::PresetManager (const juce::File& appData)
    : appDataFolder (appData == juce::File() ? defaultAppDataFolder() : appData)
{
    // The defaults come first because makeFactoryPresets builds its presets through this manager's
    // makePreset, which copies them.
    buildDefaults();
    buildPresets();
    // Fixed before the user presets are appended, so it marks where the factory run ends for every
    // later index test.
    factoryCount = presets.size();
    // Favourite keys of user presets are file paths, so favourites are loaded only once the files
    // are listed.
    loadUserPresets();
    loadFavorites();
}

PresetManager::~PresetManager() = default;

// Chooses the folder that holds the library and the favourites file.
juce::File PresetManager::defaultAppDataFolder()
{
    // The classic location, ~/.config with the app's folder inside.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto classic = home.getChildFile (".config").getChildFile ("Brennik");

    // The XDG rule: only an absolute path counts; anything else means ~/.config.
    // (JUCE would also take "~" as absolute; the shell never expands it inside the variable.)
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An unset variable comes back empty and therefore also falls to the classic folder.
    if (!xdg.startsWithChar ('/'))
        return classic;

    // A library that already lives in ~/.config stays in use until the XDG folder exists,
    // so setting the variable never hides a user's presets; nothing is moved.
    const auto preferred = juce::File (xdg).getChildFile ("Brennik");
    // Example: XDG_CONFIG_HOME=/data/cfg, no app folder under /data/cfg, but one under ~/.config:
    // the classic folder is used.
    if (!preferred.isDirectory() && classic.isDirectory())
        return classic;
    return preferred;
}

// The ids a captured or saved sound records: every id in the default table, in table order, then
// the extra ids.
const juce::StringArray& PresetManager::savedParameterIds()
{
    // A function-local static is initialised once, and C++ makes that first initialisation
    // thread-safe.
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& entry : kDefaultTable)
            list.add (entry.first);
        for (const auto* id : kExtraSavedIds)
            list.add (id);
        return list;
    }();
    return ids;
}

// Rebuilds the default parameter list from the table; clearing first keeps a second call from
// doubling it.
void PresetManager::buildDefaults()
{
    defaults.clear();
    for (const auto& entry : kDefaultTable)
        defaults.emplace_back (entry.first, entry.second);
}

// Makes the factory presets the leading, shared run of this manager's list.
void PresetManager::buildPresets()
{
    // Every manager makes the same factory library from the same default table, so the process makes it once,
    // and the managers share it read-only.
    static const PresetList::Shared factory = std::make_shared<const std::vector<Preset>> (makeFactoryPresets (*this));
    // Copies only the pointer, so every manager's list starts with the same vector, and PresetList
    // copies it privately only if a factory entry is written.
    presets = PresetList (factory);
}

//==============================================================================
Preset PresetManager::makePreset (const juce::String& name,
                                  std::initializer_list<std::pair<juce::String, float>> list) const
{
    // Starts from the full default set so that every preset carries every default id, and then
    // applies the overrides.
    Preset preset;
    preset.name = name;
    preset.params = defaults;

    // Each override replaces the value of a matching id. An id missing from the defaults is
    // appended at the end. Example: {"p1Duty", 2} replaces that id's default in place.
    for (const auto& pair : list)
    {
        auto it = std::find_if (preset.params.begin(), preset.params.end(),
                                [&] (const auto& entry) { return entry.first == pair.first; });
        if (it != preset.params.end())
            it->second = pair.second;
        else
            preset.params.push_back (pair);
    }
    return preset;
}

// Sets every parameter the preset names, then the split routing if the preset has one. Gives
// whether routing was applied, which is also false for an index with no preset.
bool PresetManager::applyPreset (int index, juce::AudioProcessorValueTreeState& apvts) const
{
    const auto* preset = getPreset (index);
    if (preset == nullptr)
        return false;

    // Ids that this processor has no parameter for are skipped quietly, so presets with unknown
    // ids still load.
    for (const auto& [id, value] : preset->params)
    {
        // A value that is not a number would reach the engines unchecked.
        if (!std::isfinite (value))
            continue;
        if (auto* param = apvts.getParameter (id))
            setPlainValue (*param, value);
    }

    // The stored value is one above the plain value. Example: splitMap[j] = 3 sets the parameter
    // to 2.
    if (preset->hasSplitMap)
        for (int j = 0; j < 8; ++j)
            if (auto* param = apvts.getParameter (kSplitParamIds[j]))
                setPlainValue (*param, (float)(preset->splitMap[j] - 1));

    return preset->hasSplitMap;
}

// Copies the list under the lock. A copy is two pointers, so the snapshot costs no preset copies
// and stays valid while this manager goes on changing its own list.
std::shared_ptr<const PresetList> PresetManager::programs() const
{
    const auto guard = lockList();
    return std::make_shared<const PresetList> (presets);
}

const juce::String& PresetManager::getPresetName (int index) const
{
    const auto* preset = getPreset (index);
    // A bad index gives the shared placeholder name, never a dangling reference.
    return preset != nullptr ? preset->name : emptyName;
}

juce::String PresetManager::getPresetGroup (int index) const
{
    const auto* preset = getPreset (index);
    return preset != nullptr ? preset->group : juce::String();
}

// Gives nullptr for a negative index or one at or past the end; every accessor below relies on
// this check.
const Preset* PresetManager::getPreset (int index) const
{
    if (index < 0 || (size_t)index >= presets.size())
        return nullptr;
    return &presets[(size_t)index];
}

int PresetManager::getPresetEngineMode (int index) const
{
    // Reads the engine mode from the preset's own values: 0.5 or more counts as 1, anything else
    // as 0. A preset without the id, or a bad index, gives 0.
    if (const auto* preset = getPreset (index))
        for (const auto& [id, value] : preset->params)
            if (id == "engineMode")
                return value >= 0.5f ? 1 : 0;
    return 0;
}

bool PresetManager::presetHasStepSeqData (int index) const
{
    const auto* preset = getPreset (index);
    return preset != nullptr && preset->hasStepSeq;
}

bool PresetManager::getPresetStepSeqData (int index, std::array<StepSequenceData, 8>& out) const
{
    const auto* preset = getPreset (index);
    if (preset == nullptr || !preset->hasStepSeq)
        return false;
    // Copies all eight channels; out is left untouched when false is returned.
    out = preset->stepSeq;
    return true;
}

// A linear scan in list order, so factory presets come before user presets of the same group; -1
// when none matches.
int PresetManager::getFirstPresetInGroup (const juce::String& group) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].group == group)
            return (int)i;
    return -1;
}

bool PresetManager::isUserIndex (int index) const
{
    // User presets fill the indices from factoryCount up to the end of the list.
    return index >= (int)factoryCount && index < (int)presets.size();
}

bool PresetManager::insideLibrary (const juce::File& file) const
{
    // Every operation that writes into the library checks its folder with this first, so that
    // nothing is written through a link that leads out of the library.
    return liesInside (file, getUserPresetDirectory(), true);
}

// An empty File is the answer both for a factory index and for a listed file that has gone from
// disk since the last reading.
juce::File PresetManager::existingUserFile (int index) const
{
    const auto file = getPresetFile (index);
    return file.existsAsFile() ? file : juce::File();
}

juce::File PresetManager::getPresetFile (int index) const
{
    // Factory presets carry no file, so only a user index gives one.
    return isUserIndex (index) ? presets[(size_t)index].file : juce::File();
}

int PresetManager::indexOfPresetFile (const juce::File& file) const
{
    // The empty File is rejected before searching.
    if (file == juce::File())
        return -1;
    return firstUserIndexOfFile (file);
}

// Only the user range is searched, so it gives the first user preset read from that file, or -1.
int PresetManager::firstUserIndexOfFile (const juce::File& file) const
{
    for (size_t i = factoryCount; i < presets.size(); ++i)
        if (presets[i].file == file)
            return (int)i;
    return -1;
}

// Looks a preset up by name and group in this manager's own list.
int PresetManager::indexOfPreset (const juce::String& name, const juce::String& group) const
{
    return indexOfPreset (presets, factoryCount, name, group);
}

// Static so that it also works on a snapshot. User presets are searched first, so a user preset
// wins over a factory preset with the same name and group.
int PresetManager::indexOfPreset (const PresetList& list, std::size_t factoryCount, const juce::String& name,
                                  const juce::String& group)
{
    const auto matches = [&] (const Preset& p) { return p.name == name && p.group == group; };
    for (size_t i = factoryCount; i < list.size(); ++i)
        if (matches (list[i]))
            return (int)i;
    // The bound on list.size() keeps the factory search inside a list shorter than factoryCount.
    for (size_t i = 0; i < factoryCount && i < list.size(); ++i)
        if (matches (list[i]))
            return (int)i;
    return -1;
}

//==============================================================================
bool PresetManager::savePresetToFile (const Preset& preset, const juce::File& file) const
{
    // Writes the preset under its root tag and hands the tree to writeAtomically.
    juce::XmlElement root ("BrennikPreset");
    writePresetXml (preset, root);
    return xmlfile::writeAtomically (root, file);
}

std::optional<Preset> PresetManager::loadPresetFromFile (const juce::File& file) const
{
    // A file over the size limit, unreadable, or with another root tag gives nullopt. The file's
    // stem goes to readPresetXml along with the tree.
    auto root = xmlfile::read (file, xmlfile::maxPresetBytes);
    if (root == nullptr || !xmlfile::hasTag (*root, "BrennikPreset"))
        return std::nullopt;
    return readPresetXml (*root, file.getFileNameWithoutExtension());
}

//==============================================================================
juce::File PresetManager::getUserPresetDirectory() const
{
    const auto dir = appDataFolder.getChildFile ("Presets");
    if (!dir.isDirectory())
        dir.createDirectory();
    return dir;
}

// The group paths of every folder the library walk lists, sorted ignoring case.
std::vector<juce::String> PresetManager::getUserGroups() const
{
    const auto root = getUserPresetDirectory();
    std::vector<juce::String> groups;
    for (const auto& folder : LibraryWalk (root).folders)
    {
        const auto path = relativePath (folder, root);
        // Skips the library itself ("" or ".") and any path that climbs out of it.
        if (path.isEmpty() || path == "." || path.startsWith (".."))
            continue;
        groups.push_back (path);
    }
    std::sort (groups.begin(), groups.end(),
               [] (const juce::String& a, const juce::String& b) { return compareIgnoringCase (a, b) < 0; });
    return groups;
}

// Gives false for a path that cleans to nothing or names anything already there, file or folder.
bool PresetManager::createUserGroup (const juce::String& path)
{
    const auto clean = sanitizeGroupPath (path);
    if (clean.isEmpty())
        return false;

    const auto dir = groupDir (getUserPresetDirectory(), clean);
    if (dir.exists())
        return false;
    return dir.createDirectory().wasOk();
}

// Reads the whole library once: walks it, then either takes a cached set of presets for exactly
// these file stamps or loads each file in library order. The walk's figures and the result are
// kept as the baseline that followUserFiles patches later.
std::shared_ptr<const std::vector<Preset>> PresetManager::readUserPresets (bool useCache)
{
    struct Entry
    {
        juce::File file;
        juce::String group;
    };

    const auto root = getUserPresetDirectory();
    std::vector<Entry> entries;
    std::vector<juce::File> files;
    // The walk's counts are kept so followUserFiles can tell whether a patched list could still
    // match what a full walk would list.
    const LibraryWalk walk (root);
    skippedInLibrary = walk.skipped;
    lookedAtWholeLibrary = walk.lookedAtAll;
    lastReadListed = walk.listed();
    lastReadLookedAt = walk.lookedAt;
    // What crashed writes left behind is removed once per process, off this thread.
    LibraryCleanup::startOnce (root);
    for (const auto& file : walk.presetFiles)
    {
        entries.push_back ({file, groupOf (file, root)});
        files.push_back (file);
    }

    // Another instance, or an earlier reload, may have read these very files already. The stamps are taken before
    // reading, so a file that changes meanwhile is read again next time.
    auto stamps = UserLibraryCache::stampsOf (files);
    auto cached = useCache ? UserLibraryCache::find (root, stamps) : nullptr;
    if (cached == nullptr)
    {
        // Pairs of rank and entry index, so sorting orders by rank while each pair still finds its
        // entry.
        std::vector<std::pair<decltype (libraryRank ({}, {})), size_t>> order;
        for (size_t i = 0; i < entries.size(); ++i)
            order.emplace_back (libraryRank (entries[i].file, entries[i].group), i);
        std::sort (order.begin(), order.end());

        auto loaded = std::make_shared<UserLibraryCache::Presets>();
        for (const auto& ranked : order)
        {
            const auto& entry = entries[ranked.second];
            // A file that fails to load is left out of the list, but its stamp is still stored, so
            // the same unchanged set is not loaded again.
            if (auto preset = loadPresetFromFile (entry.file))
            {
                preset->file = entry.file;
                preset->group = entry.group;
                loaded->push_back (std::move (*preset));
            }
        }
        // Stores the result under these stamps so another manager, or a later reload, can reuse
        // it.
        UserLibraryCache::store (root, stamps, loaded);
        cached = std::move (loaded);
    }
    // The stamps and presets of this reading become the baseline for the next followUserFiles.
    lastReadStamps = std::move (stamps);
    lastReadPresets = cached;
    return cached;
}

// Brings the last reading up to date for just the named files. Gives nullptr when it cannot match
// a whole reading, and the caller then reads in full.
std::shared_ptr<const std::vector<Preset>> PresetManager::followUserFiles (const std::vector<juce::File>& changed)
{
    // A patch needs a baseline, and one from a walk that saw the whole library.
    if (lastReadPresets == nullptr || !lookedAtWholeLibrary)
        return nullptr;

    // The files that are there now, each of which a whole reading would list under the very path named; every entry
    // they may have added, folders included, counts against the bounds of such a reading.
    const auto root = getUserPresetDirectory();
    std::vector<juce::File> present;
    int added = 0;
    for (const auto& file : changed)
    {
        // Names with nothing behind them (deleted or moved away) are not read; their old entries
        // are dropped below. A path named twice is read once.
        if (!nameIsTaken (file) || std::find (present.begin(), present.end(), file) != present.end())
            continue;
        // One file that a whole walk would not list under this path makes the patch give up.
        const int depth = listedDepth (file, root);
        if (depth < 0)
            return nullptr;
        present.push_back (file);
        // The file, plus one for each folder above it in case the folders are new too. Example: a
        // file two folders down adds 3.
        added += 1 + depth;
    }
    // When the counts could pass a full walk's bounds, a real walk must decide what it would list.
    if (lastReadListed + added > LibraryWalk::maxEntries || lastReadLookedAt + added > LibraryWalk::maxLookedAt)
        return nullptr;

    // As in a whole reading, the stamps are taken before the files are read.
    const auto presentStamps = UserLibraryCache::stampsOf (present);
    std::vector<Preset> read;
    for (const auto& file : present)
        if (auto preset = loadPresetFromFile (file))
        {
            preset->file = file;
            preset->group = groupOf (file, root);
            read.push_back (std::move (*preset));
        }
    const auto rankOf = [] (const Preset& p) { return libraryRank (p.file, p.group); };
    // Puts the newly read presets in library order, so one ordered merge with the last reading is
    // enough.
    std::sort (read.begin(), read.end(), [&] (const Preset& a, const Preset& b) { return rankOf (a) < rankOf (b); });

    // The last reading without the files named, and what they hold now where a whole reading would place it.
    juce::StringArray changedPaths;
    for (const auto& file : changed)
        changedPaths.add (file.getFullPathName());
    const auto isChanged = [&changedPaths] (const juce::String& path) { return changedPaths.contains (path); };
    const auto& last = *lastReadPresets;
    // The merge walks the last reading once. Before each new preset it copies the old entries
    // ranked below it, skipping those at named paths, and then adds the new one. Example: old [A,
    // C, E] with C changed and B new gives A, B, C (new), E.
    auto user = std::make_shared<UserLibraryCache::Presets>();
    user->reserve (last.size() + read.size());
    const auto keepUpTo = [&] (std::vector<Preset>::const_iterator& from, std::vector<Preset>::const_iterator to)
    {
        for (; from != to; ++from)
            if (!isChanged (from->file.getFullPathName()))
                user->push_back (*from);
    };
    auto from = last.begin();
    for (auto& preset : read)
    {
        const auto rank = rankOf (preset);
        // lower_bound searches only from where the last copy stopped, which is valid because both
        // sequences are sorted by the same rank.
        keepUpTo (from, std::lower_bound (from, last.end(), rank,
                                          [&] (const Preset& p, const decltype (rank)& r) { return rankOf (p) < r; }));
        user->push_back (std::move (preset));
    }
    // The old entries ranked after every new one follow, still without the named paths.
    keepUpTo (from, last.end());

    const auto byPath = [] (const UserLibraryCache::Stamp& a, const UserLibraryCache::Stamp& b)
    { return a.path < b.path; };
    // Named paths lose their old stamps and present files gain new ones, inserted so that the
    // stamps stay sorted by path, as upper_bound needs.
    auto stamps = lastReadStamps;
    stamps.erase (std::remove_if (stamps.begin(), stamps.end(),
                                  [&] (const UserLibraryCache::Stamp& stamp) { return isChanged (stamp.path); }),
                  stamps.end());
    for (const auto& stamp : presentStamps)
        stamps.insert (std::upper_bound (stamps.begin(), stamps.end(), stamp, byPath), stamp);

    // Cached like a whole reading, so another manager reading the same files finds this result.
    UserLibraryCache::store (root, stamps, user);
    lastReadStamps = std::move (stamps);
    lastReadPresets = user;
    // Files that went away are not taken off these counts.
    lastReadListed += added;
    lastReadLookedAt += added;
    return user;
}

// Used once, by the constructor, after the factory run is in place.
void PresetManager::loadUserPresets()
{
    // The folder is read before the lock is taken, so readers are not held up by disk reads.
    const auto user = readUserPresets (true);
    const auto guard = lockList();
    presets.append (user);
    // Readers on other threads get a new snapshot that now includes the user presets.
    published.publish (std::make_shared<const PresetList> (presets));
}

void PresetManager::refreshUserPresets()
{
    // Reloads follow this process's own changes to the folder, which, where they are not named, it therefore reads in
    // full: a file rewritten within one tick of the file system's clock, at the same size, could otherwise keep its
    // stamp.
    UserLibraryCache::forget (getUserPresetDirectory());
    replaceUserPresets (readUserPresets (false));
}

void PresetManager::refreshUserPresets (const std::vector<juce::File>& changed)
{
    // A patch that cannot stand in for a whole reading falls back to one.
    if (auto user = followUserFiles (changed))
        replaceUserPresets (std::move (user));
    else
        refreshUserPresets();
}

// Swaps the user run for a new one under the lock and publishes the result.
void PresetManager::replaceUserPresets (std::shared_ptr<const std::vector<Preset>> user)
{
    // The folder is read first, so that the list changes in one step and a reader never sees it
    // without its user presets.
    const auto guard = lockList();
    // Cutting to factoryCount leaves only the shared factory run and drops the old user run
    // without copying. The min covers a list shorter than factoryCount.
    presets.truncate (std::min (factoryCount, presets.size()));
    presets.append (user);
    published.publish (std::make_shared<const PresetList> (presets));
}

// Where a user preset of that name and group is stored. Names that clean to the same stem share
// one file.
juce::File PresetManager::userPresetFile (const juce::String& name, const juce::String& group) const
{
    return childFile (groupDir (getUserPresetDirectory(), group), sanitizeFilename (name) + ".xml");
}

bool PresetManager::userPresetExists (const juce::String& name, const juce::String& group) const
{
    return userPresetFile (name, group).existsAsFile();
}

// The name of the preset listed from the file that this name would use, or the name itself when no
// preset is listed from it. Example: "Bass?" uses Bass_.xml, so the answer is the name of the
// preset listed from Bass_.xml.
juce::String PresetManager::userPresetOwner (const juce::String& name, const juce::String& group) const
{
    const auto* owner = getPreset (indexOfPresetFile (userPresetFile (name, group)));
    return owner != nullptr ? owner->name : name;
}

Preset PresetManager::captureCurrentSound (const juce::String& name, juce::AudioProcessorValueTreeState& apvts,
                                           const std::array<StepSequenceData, 8>* stepData) const
{
    Preset preset;
    preset.name = name;

    // Ids that this processor lacks are left out. Values are turned back into plain units from the
    // parameters' normalised state.
    for (const auto& id : savedParameterIds())
        if (auto* param = apvts.getParameter (id))
            preset.params.emplace_back (id, param->convertFrom0to1 (param->getValue()));

    // The step data is saved only when some channel holds steps.
    if (stepData != nullptr && anyChannelHasSteps (*stepData))
    {
        preset.hasStepSeq = true;
        preset.stepSeq = *stepData;
    }
    return preset;
}

bool PresetManager::saveUserPreset (const juce::String& name, juce::AudioProcessorValueTreeState& apvts,
                                    const std::array<StepSequenceData, 8>* stepData, const juce::String& group,
                                    bool includeRouting)
{
    auto preset = captureCurrentSound (name, apvts, stepData);

    // The reverse of applyPreset: a plain value of 0 is stored as 1. The cast cuts off any
    // fraction.
    if (includeRouting)
    {
        preset.hasSplitMap = true;
        for (int j = 0; j < 8; ++j)
            if (auto* param = apvts.getParameter (kSplitParamIds[j]))
                preset.splitMap[j] = (int)param->convertFrom0to1 (param->getValue()) + 1;
    }

    const auto folder = groupDir (getUserPresetDirectory(), group);
    // Checked before createDirectory, so no folder is made through a link that leads outside.
    if (!insideLibrary (folder))
        return false;
    // A failed create is not checked here; it shows up as a failed write.
    folder.createDirectory();
    const auto file = userPresetFile (name, group);
    const bool written = savePresetToFile (preset, file);
    // The list follows this one file whether or not the write worked, and only then is the write's
    // result returned.
    refreshUserPresets ({file});
    return written;
}

//==============================================================================
void PresetManager::pruneEmptyFolders (juce::File folder) const
{
    const auto root = getUserPresetDirectory();
    while (folder != root && folder.isAChildOf (root) && insideLibrary (folder))
    {
        if (!removeIfEmpty (folder))
            return;
        folder = folder.getParentDirectory();
    }
}

// Writes a copy of any preset, factory presets included, as a new user file in the same group
// under a "copy" name that no file uses yet. Gives the new preset's index, or -1.
int PresetManager::duplicatePreset (int index)
{
    const auto* source = getPreset (index);
    if (source == nullptr)
        return -1;

    // The copy keeps the source's group, so it lands in that group's folder.
    auto copy = *source;
    const auto folder = groupDir (getUserPresetDirectory(), copy.group);
    if (!insideLibrary (folder) || !folder.createDirectory().wasOk())
        return -1;

    juce::XmlElement root ("BrennikPreset");
    juce::String lastStem;
    for (int n = 1; n <= maxNameTries; ++n)
    {
        copy.name = duplicateName (source->name, n);
        const auto stem = sanitizeFilename (copy.name);
        // Once cutting the name swallows the changing number, every further n would give the same
        // file, so the search ends.
        if (stem == lastStem)
            return -1; // the names have stopped changing
        lastStem = stem;

        const auto target = childFile (folder, stem + ".xml");
        if (nameIsTaken (target))
            continue;

        // The element is reused across tries, so what the previous name wrote is cleared first.
        root.deleteAllChildElements();
        root.removeAllAttributes();
        writePresetXml (copy, root);
        // writeNew never replaces a file; a name taken since the check above just moves on to the
        // next n.
        const auto outcome = xmlfile::writeNew (root, target);
        if (outcome == xmlfile::NewFile::taken)
            continue;
        if (outcome != xmlfile::NewFile::written)
            return -1;

        refreshUserPresets ({target});
        // Gives -1 if the refreshed list does not include the new file.
        return firstUserIndexOfFile (target);
    }
    return -1;
}

bool PresetManager::moveUserFile (const juce::File& oldFile, const juce::File& newFile) const
{
    // Refuses when anything is at the target, because rename would replace a file there.
    return !newFile.exists() && moveEntry (oldFile, newFile);
}

void PresetManager::finishUserFileMove (const juce::File& oldFile, const juce::File& newFile)
{
    const auto presetRoot = getUserPresetDirectory();
    // Favourite keys are library-relative paths, so a favourite follows its file to the new path
    // before the list is refreshed.
    rekeyFavorite (relativePath (oldFile, presetRoot), relativePath (newFile, presetRoot));
    refreshUserPresets ({oldFile, newFile});
}

bool PresetManager::renameUserPreset (int index, const juce::String& newName)
{
    const auto oldFile = existingUserFile (index);
    // Only a preset whose file still exists in a folder of the library may be renamed.
    if (oldFile == juce::File() || !insideLibrary (oldFile.getParentDirectory()))
        return false;

    const auto trimmed = newName.trim();
    if (trimmed.isEmpty())
        return false;

    // The name is kept inside the file as well, so the file is written anew under its new name
    // (never over another preset) and the old one removed only once that worked.
    const auto newFile = childFile (oldFile.getParentDirectory(), sanitizeFilename (trimmed) + ".xml");
    // The old file is read as it is and only its name attribute changes, so everything else in it
    // carries over.
    auto root = xmlfile::read (oldFile, xmlfile::maxPresetBytes);
    if (root == nullptr)
        return false;
    root->setAttribute ("name", trimmed);

    // A name that cleans to the file's own name ("Bass?" for Bass_.xml) changes only the name inside.
    if (newFile == oldFile)
    {
        if (!xmlfile::writeAtomically (*root, oldFile))
            return false;
        refreshUserPresets ({oldFile});
        return true;
    }

    // Nothing is written over a name already in use. The old file is removed only once the new one
    // exists.
    if (nameIsTaken (newFile) || xmlfile::writeNew (*root, newFile) != xmlfile::NewFile::written)
        return false;
    // If the old file cannot be removed, the new one is removed, so the preset does not end up
    // under two names.
    if (::unlink (oldFile.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (newFile.getFullPathName().toRawUTF8());
        return false;
    }

    finishUserFileMove (oldFile, newFile);
    return true;
}

// Moves a preset's file into another group folder, keeping its file name.
bool PresetManager::moveUserPreset (int index, const juce::String& group)
{
    const auto oldFile = existingUserFile (index);
    if (oldFile == juce::File() || !insideLibrary (oldFile.getParentDirectory()))
        return false;

    const auto presetRoot = getUserPresetDirectory();
    const auto folder = groupDir (presetRoot, group);
    if (!insideLibrary (folder) || !folder.createDirectory().wasOk())
        return false;

    const auto newFile = childFile (folder, oldFile.getFileName());
    // Moving into its own folder succeeds without touching anything.
    if (newFile == oldFile)
        return true;
    if (!moveUserFile (oldFile, newFile))
        return false;

    // The old folder is cleaned up before the refresh, so an emptied group disappears from the
    // next reading.
    pruneEmptyFolders (oldFile.getParentDirectory());
    finishUserFileMove (oldFile, newFile);
    return true;
}

bool PresetManager::renameUserGroup (const juce::String& oldGroup, const juce::String& newGroup)
{
    const auto trimmed = newGroup.trim();
    // The empty group is the library's top folder, which cannot be renamed.
    if (oldGroup.isEmpty() || trimmed.isEmpty())
        return false;

    const auto presetRoot = getUserPresetDirectory();
    const auto oldDir = groupDir (presetRoot, oldGroup);
    const auto newDir = groupDir (presetRoot, trimmed);

    // A path like ".." or "/" names the library itself, which is never moved.
    if (oldDir == presetRoot)
        return false;
    if (!oldDir.isDirectory())
        return false;
    if (newDir == oldDir)
        return true;
    // Any entry at the new path, file or folder, blocks the rename.
    if (nameIsTaken (newDir))
        return false;
    // Both parents are checked so the folder is neither taken from nor put through a link that
    // leads outside.
    if (!insideLibrary (oldDir.getParentDirectory()) || !insideLibrary (newDir.getParentDirectory()))
        return false;

    // A failed create here shows up as a failed move just below.
    newDir.getParentDirectory().createDirectory();
    if (!moveEntry (oldDir, newDir))
        return false;

    // Keys are file paths, so they follow the folders as they really are now, not the typed text.
    rekeyFavoritePrefix (relativePath (oldDir, presetRoot), relativePath (newDir, presetRoot));
    // Every file below the folder changed path, so the library is read in full.
    refreshUserPresets();
    return true;
}

// Deletes a group folder and everything in it, and gives how many preset files lay directly in
// that folder, or 0 when nothing was deleted.
int PresetManager::deleteUserGroup (const juce::String& group)
{
    if (group.isEmpty())
        return 0;

    const auto presetRoot = getUserPresetDirectory();
    const auto dir = groupDir (presetRoot, group);
    // Refuses the library itself, anything that is not a folder inside it, and a folder reached
    // through a link that leads outside.
    if (dir == presetRoot || !dir.isDirectory() || !dir.isAChildOf (presetRoot) ||
        !insideLibrary (dir.getParentDirectory()))
        return 0;

    // Counts only .xml files directly in the folder, not those in its subfolders.
    const int count = dir.getNumberOfChildFiles (juce::File::findFiles, "*.xml");
    // With false, links inside the folder are removed as links, and what they point to is kept.
    if (!dir.deleteRecursively (false))
        return 0;

    // An empty new group removes every favourite key under the old folder.
    rekeyFavoritePrefix (relativePath (dir, presetRoot), {});
    refreshUserPresets();
    return count;
}

void PresetManager::deleteUserPreset (int index)
{
    // A file listed through a linked folder lives outside the library and stays where it is.
    const auto file = existingUserFile (index);
    if (file == juce::File() || !insideLibrary (file.getParentDirectory()))
        return;

    // The key is taken before the file goes, while the index still names this preset.
    const auto key = favoriteKey (index);
    // Favourites change only if the file really went, and the file is not rewritten when the key
    // was not marked.
    if (file.deleteFile())
        updateFavorites (
            [&key] (juce::StringArray& keys)
            {
                const int i = keys.indexOf (key);
                if (i >= 0)
                    keys.remove (i);
                return i >= 0;
            },
            false);

    // The folder cleanup and refresh run even when deletion failed, so the list matches the disk
    // either way.
    pruneEmptyFolders (file.getParentDirectory());
    refreshUserPresets ({file});
}

//==============================================================================
juce::File PresetManager::favoritesFile() const
{
    // The file sits beside the library folder, named after it with "-favorites.xml" appended.
    const auto dir = getUserPresetDirectory();
    return childFile (dir.getParentDirectory(), dir.getFileName() + "-favorites.xml");
}

juce::String PresetManager::favoriteKey (int index) const
{
    const auto* preset = getPreset (index);
    if (preset == nullptr)
        return {};
    // Factory presets have no file, so their key is built from engine mode and name. Example: mode
    // 1 and name "Lead" give "factory/1/Lead".
    if (!isUserIndex (index))
        return "factory/" + juce::String (getPresetEngineMode (index)) + "/" + preset->name;
    // A user key is the file's path relative to the library, so it keeps working after the list is
    // reordered.
    return relativePath (preset->file, getUserPresetDirectory());
}

void PresetManager::loadFavorites()
{
    // A missing file, or one with another root tag, leaves no favourites.
    favorites.clear();
    if (auto root = xmlfile::read (favoritesFile(), xmlfile::maxFavoritesBytes))
        if (xmlfile::hasTag (*root, "Favorites"))
            favorites = readFavoritesXml (*root);
}

void PresetManager::saveFavorites() const
{
    // Writes the in-memory keys as they stand.
    xmlfile::writeAtomically (*makeFavoritesXml (favorites), favoritesFile());
}

// Applies change to the favourites as the file holds them now. change reports whether it altered
// anything, and the file is written only when it did or when writeWhenUnchanged asks for it.
void PresetManager::updateFavorites (const std::function<bool (juce::StringArray&)>& change, bool writeWhenUnchanged)
{
    const auto file = favoritesFile();

    // Another process (a second host, a scanner) may change the file at the same time; the lock
    // file beside it serialises each read-modify-write.
    const FileLock lock (childFile (file.getParentDirectory(), file.getFileName() + ".lock"));

    // Start from what the file holds now, so marks made by other instances are kept.
    juce::StringArray keys;
    // When the file is missing, keys start out empty.
    auto root = xmlfile::read (file, xmlfile::maxFavoritesBytes);
    if (root != nullptr && xmlfile::hasTag (*root, "Favorites"))
    {
        keys = readFavoritesXml (*root);
    }
    else if (file.exists())
    {
        // A file that cannot be read as favourites is kept aside, never overwritten.
        auto aside = childFile (file.getParentDirectory(), file.getFileName() + ".bad");
        // Picks the first free name in the sequence ".bad", ".bad-2", ".bad-3", and so on.
        for (int n = 2; nameIsTaken (aside); ++n)
            aside = childFile (file.getParentDirectory(), file.getFileName() + ".bad-" + juce::String (n));
        // If the file cannot be moved aside, nothing is changed or written.
        if (!moveEntry (file, aside))
            return;
        // With the unreadable file set aside, the in-memory favourites are the best starting
        // point.
        keys = favorites;
    }

    // Nothing to write, but memory still takes on what the file holds, including other instances'
    // marks.
    if (!change (keys) && !writeWhenUnchanged)
    {
        favorites = keys;
        return;
    }

    // Memory takes on the new keys only once they are on disk, so the two never drift apart.
    if (xmlfile::writeAtomically (*makeFavoritesXml (keys), file))
        favorites = keys;
}

bool PresetManager::isFavorite (int index) const
{
    // Reads the in-memory keys; every updateFavorites call refreshes them from the file.
    const auto key = favoriteKey (index);
    return key.isNotEmpty() && favorites.contains (key);
}

void PresetManager::setFavorite (int index, bool favourite)
{
    const auto key = favoriteKey (index);
    if (key.isEmpty())
        return;

    updateFavorites (
        [&] (juce::StringArray& keys)
        {
            // addIfNotAlreadyThere gives true only when the key was added. Marking writes the file
            // even when unchanged (the true below).
            if (favourite)
                return keys.addIfNotAlreadyThere (key);
            const int i = keys.indexOf (key);
            if (i >= 0)
                keys.remove (i);
            return i >= 0;
        },
        true);
}

void PresetManager::rekeyFavorite (const juce::String& oldKey, const juce::String& newKey)
{
    if (oldKey == newKey)
        return;

    updateFavorites (
        [&] (juce::StringArray& keys)
        {
            // A key not present is left alone and reported as unchanged.
            const int i = keys.indexOf (oldKey);
            if (i < 0)
                return false;
            // If the new key is already marked, the old one is dropped, so no key appears twice.
            if (keys.contains (newKey))
                keys.remove (i);
            else
                keys.set (i, newKey);
            return true;
        },
        false);
}

void PresetManager::rekeyFavoritePrefix (const juce::String& oldGroup, const juce::String& newGroup)
{
    // The slash keeps group "Bass" from matching keys under "Bassline".
    const auto prefix = oldGroup + "/";
    updateFavorites (
        [&] (juce::StringArray& keys)
        {
            bool affected = false;
            // Walking backwards lets entries be removed without skipping the next one.
            for (int i = keys.size(); --i >= 0;)
            {
                const auto key = keys[i];
                if (!isUserKey (key) || !key.startsWith (prefix))
                    continue;
                affected = true;
                // Example: old "Bass", new "Low/Bass", and key "Bass/Deep/x.xml" becomes
                // "Low/Bass/Deep/x.xml", because the substring keeps the slash and the rest.
                if (newGroup.isEmpty())
                    keys.remove (i);
                else
                    keys.set (i, newGroup + key.substring (oldGroup.length()));
            }
            return affected;
        },
        false);
}

std::vector<bool> PresetManager::favoriteMarks (const std::vector<int>& indices) const
{
    // A hash set turns each lookup into one probe rather than a scan of the whole list.
    const std::unordered_set<juce::String> marked (favorites.begin(), favorites.end());
    std::vector<bool> marks;
    marks.reserve (indices.size());
    for (const int index : indices)
    {
        const auto key = favoriteKey (index);
        // An index with no preset gives an empty key and so is never marked.
        marks.push_back (key.isNotEmpty() && marked.count (key) > 0);
    }
    return marks;
}

std::vector<int> PresetManager::getFavoriteIndices() const
{
    // Every index from 0 to the list's size, so all presets are checked at once.
    std::vector<int> all (presets.size());
    std::iota (all.begin(), all.end(), 0);
    const auto marks = favoriteMarks (all);
    std::vector<int> indices;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i])
            indices.push_back ((int)i);
    return indices;
}

//==============================================================================
bool PresetManager::exportPreset (const juce::String& name, juce::AudioProcessorValueTreeState& apvts,
                                  const juce::File& file, const std::array<StepSequenceData, 8>* stepData) const
{
    // Exports the current sound with any step data but without split routing.
    return savePresetToFile (captureCurrentSound (name, apvts, stepData), file);
}

bool PresetManager::exportBank (const juce::String& name, const std::vector<int>& indices, const juce::File& file) const
{
    juce::XmlElement root ("BrennikBank");
    root.setAttribute ("name", name);
    // Indices with no preset are skipped, so the bank may hold fewer entries than asked for.
    for (const int index : indices)
        if (const auto* preset = getPreset (index))
            writePresetXml (*preset, *root.createNewChildElement ("BrennikPreset"));
    return xmlfile::writeAtomically (root, file);
}

// Finds the folder an imported entry belongs in from its group attribute and creates it when it
// lies inside the library. error gets the errno value of a failed create, or 0.
juce::File PresetManager::importFolderFor (const juce::XmlElement& entry, int& error) const
{
    error = 0;
    const auto presetRoot = getUserPresetDirectory();
    const auto group = sanitizeGroupPath (entry.getStringAttribute ("group"));
    // An entry with no usable group goes into the top folder.
    if (group.isEmpty())
        return presetRoot;

    // Checked before anything is created: a linked piece of the path would put folders outside.
    const auto folder = groupDir (presetRoot, group);
    // A folder outside is returned as it is, with error 0, and importFolderProblem reports it.
    if (insideLibrary (folder))
        error = createFolders (folder);
    return folder;
}

// The folder's location is tested before its existence. ENOTDIR is the fallback when no error was
// recorded, and problemOf turns it into writeFailed.
PresetManager::ImportResult::Problem PresetManager::importFolderProblem (const juce::File& folder, int error) const
{
    // A folder reached through a link that points out of the library is not written into.
    if (!insideLibrary (folder))
        return ImportResult::Problem::outsideLibrary;
    if (!folder.isDirectory())
        return problemOf (error != 0 ? error : ENOTDIR);
    return ImportResult::Problem::none;
}

void PresetManager::finishImport (ImportResult& result)
{
    // Reached only for files with a known root tag, so recognised tells a foreign file apart from
    // a failed import.
    result.recognised = true;
    if (result.imported > 0 || result.presets > 0)
        refreshUserPresets();
    // Looked up only after the refresh, so the index belongs to the new list.
    if (result.imported > 0)
        result.firstIndex = firstUserIndexOfFile (result.firstFile);
}

// Imports every preset element of a bank file into the library. The first problem met is reported,
// and the rest of the bank is still imported.
PresetManager::ImportResult PresetManager::importBankFile (const juce::File& file)
{
    ImportResult result;
    auto root = xmlfile::read (file, xmlfile::maxBankBytes);
    if (root == nullptr || !xmlfile::hasTag (*root, "BrennikBank"))
        return result;

    // A bank without a name attribute is named after its file.
    const auto bankName =
        root->hasAttribute ("name") ? root->getStringAttribute ("name") : file.getFileNameWithoutExtension();
    // Only the first problem is kept; later ones do not replace it.
    const auto note = [&result] (ImportResult::Problem problem)
    {
        if (result.problem == ImportResult::Problem::none)
            result.problem = problem;
    };

    // Every entry is written first and all are synced to disk together; only then does each get
    // its name, in the bank's order.
    struct Written
    {
        // The number batch.stage gave this entry, used to place, check and read its error later.
        int staged;
        juce::File folder;
        juce::String stem;
        // Points into nextNumbers, whose nodes keep their address as it grows.
        int* nextNumber;
        juce::File file;
    };
    NewFileBatch batch;
    std::vector<Written> entries;
    // The next number to try for each file stem in each folder: a run of equal names would
    // otherwise probe every taken number again for each entry.
    std::unordered_map<std::string, int> nextNumbers;
    for (auto* child : root->getChildIterator())
    {
        if (!xmlfile::hasTag (*child, "BrennikPreset"))
            continue;
        // Entries past the limit are still counted in presets but are not written.
        ++result.presets;
        if (result.presets > maxBankEntries)
        {
            note (ImportResult::Problem::tooManyEntries);
            continue;
        }

        // An entry without a name of its own is named from its position among the bank's presets,
        // for example "Imported 3".
        auto entry = readPresetXml (*child, "Imported " + juce::String (result.presets));
        // Entries without a category take the bank's name.
        if (entry.category.isEmpty())
            entry.category = bankName;

        int folderError = 0;
        const auto folder = importFolderFor (*child, folderError);
        if (const auto problem = importFolderProblem (folder, folderError); problem != ImportResult::Problem::none)
        {
            note (problem);
            continue;
        }

        juce::XmlElement xml ("BrennikPreset");
        writePresetXml (entry, xml);
        const auto stem = sanitizeFilename (entry.name);
        // A negative result means staging failed, and stageError gives the errno value to report.
        const int staged = batch.stage (xml, childFile (folder, stem + ".xml"));
        if (staged < 0)
        {
            note (problemOf (batch.stageError()));
            continue;
        }
        // Keyed by folder and stem, starting at 2, so two entries with the same name in the same
        // folder share one counter.
        auto& nextNumber =
            nextNumbers.try_emplace ((folder.getFullPathName() + "/" + stem).toStdString(), 2).first->second;
        entries.push_back ({staged, folder, stem, &nextNumber, {}});
    }

    std::vector<bool> named (entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = entries[i];
        // Names are claimed in bank order, each staged file placed under the first free numbered
        // name of its stem.
        named[i] = claimImportName (entry.folder, entry.stem, *entry.nextNumber, entry.file,
                                    [&] (const juce::File& target) { return batch.place (entry.staged, target); });
    }
    // A name that could not be made to last is taken back: that preset is not imported.
    const auto lost = batch.finish();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An entry counts as imported only if it got a name and finish did not take that name
        // back.
        const bool kept = named[i] && std::find (lost.begin(), lost.end(), entries[i].staged) == lost.end();
        if (!kept)
        {
            const int error = batch.error (entries[i].staged);
            // With no recorded error, EEXIST stands in and maps to writeFailed.
            note (problemOf (error != 0 ? error : EEXIST));
            continue;
        }
        // The first kept entry in bank order becomes firstFile.
        if (result.imported++ == 0)
            result.firstFile = entries[i].file;
    }

    finishImport (result);
    return result;
}

// Reads the file once to see what it is and hands banks to importBankFile, which reads it again. A
// file that is neither a bank nor a preset gives a default result.
PresetManager::ImportResult PresetManager::importAnyFile (const juce::File& file)
{
    auto root = xmlfile::read (file, xmlfile::maxBankBytes);
    if (root == nullptr)
        return {};
    if (xmlfile::hasTag (*root, "BrennikBank"))
        return importBankFile (file);
    if (!xmlfile::hasTag (*root, "BrennikPreset"))
        return {};

    ImportResult result;
    result.presets = 1;
    // The preset's folder comes from its own group attribute, as for a bank entry.
    const auto entry = readPresetXml (*root, file.getFileNameWithoutExtension());
    int folderError = 0;
    const auto folder = importFolderFor (*root, folderError);
    result.problem = importFolderProblem (folder, folderError);
    if (result.problem == ImportResult::Problem::none)
    {
        juce::XmlElement xml ("BrennikPreset");
        writePresetXml (entry, xml);
        // Numbering starts at 2, as for bank entries.
        int nextNumber = 2;
        // Cleared so that only an errno value set during the attempt is reported; with none,
        // EEXIST stands in.
        errno = 0;
        if (claimImportName (folder, sanitizeFilename (entry.name), nextNumber, result.firstFile,
                             [&xml] (const juce::File& target) { return xmlfile::writeNew (xml, target); }))
            result.imported = 1;
        else
            result.problem = problemOf (errno != 0 ? errno : EEXIST);
    }
    // Refreshes the list and fills firstIndex when the preset was written.
    finishImport (result);
    return result;
}

// Gives the number of presets imported and, when asked for and at least one was, the file of the
// first.
int PresetManager::importBank (const juce::File& file, juce::File* firstImported)
{
    const auto result = importBankFile (file);
    if (firstImported != nullptr && result.imported > 0)
        *firstImported = result.firstFile;
    return result.imported;
}

// Gives the index that finishImport found for the imported preset's file.
int PresetManager::importPreset (const juce::File& file)
{
    return importAnyFile (file).firstIndex;
}
} // namespace vesk

/*
 * Turns a VGM/VGZ log or an NSF module into a list of extracted instruments, and saves the chosen
 * ones as presets. scanFile tells the formats apart by the NSF magic bytes. NSF modules run
 * through NsfPlayer for up to 8 songs of 20 seconds each, and VGM files go through VgmParser. Both
 * pass their APU writes to VgmInstrumentExtractor through extractInto, and finish then names the
 * result and its "kind/name" category. saveSelected writes each ticked instrument as an XML preset
 * into kind/name under the user preset library and refreshes the library.
 */
#include "chipimport/VgmImporter.h"

#include "chipimport/CountText.h"
#include "chipimport/NsfPlayer.h"
#include "chipimport/VgmInstrumentExtractor.h"
#include "chipimport/VgmParser.h"
#include "engine/RegularFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

#include <array>
#include <cstring>
#include <regex>

namespace vesk
{
namespace
{
constexpr int maxNsfSongs = 8;
constexpr int nsfSecondsPerSong = 20;
constexpr int maxNameLength = 128;
// Used when neither the song nor the file gives a name that can stand as a folder name.
const char* const fallbackSongName = "Untitled";

juce::String scrubTrademarks (const juce::String& text)
{
    // The terms are removed as whole words in any letter case. Brackets left empty and runs of
    // white space are then each replaced by a single space.
    static const std::regex terms ("\\b(nes|nintendo|famicom|konami)\\b", std::regex::ECMAScript | std::regex::icase);
    static const std::regex leftovers ("\\(\\s*\\)|\\[\\s*\\]|\\s{2,}", std::regex::ECMAScript);

    auto cleaned = std::regex_replace (text.toStdString(), terms, "");
    cleaned = std::regex_replace (cleaned, leftovers, " ");
    // For example, "Song [term]" becomes "Song []", then "Song ", and "Song" after trimming.
    return juce::String::fromUTF8 (cleaned.c_str()).trim();
}

juce::String sanitize (const juce::String& text)
{
    juce::String result;
    int length = 0;
    // Only kept characters are counted, so the 128-character cap applies after control characters
    // are dropped.
    for (auto p = text.getCharPointer(); !p.isEmpty() && length < maxNameLength;)
    {
        const auto c = p.getAndAdvance();
        if (c < 32 || c == 127)
            continue;
        result += juce::String::charToString (c);
        ++length;
    }

    // Path separators and characters that file systems reserve become '-': "a/b:c." ends up as
    // "a-b-c".
    for (auto c : {'/', '\\', ':', '*', '?', '"', '<', '>', '|'})
        result = result.replaceCharacter ((juce::juce_wchar)c, '-');

    while (result.endsWithChar ('.'))
        result = result.dropLastCharacters (1);
    return result.trim();
}

// A name that can stand as one folder inside another: "", "." and ".." would name the parent or the
// folder itself.
bool isFolderName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf ("/\\");
}

juce::String songName (const juce::String& songText, const juce::File& file)
{
    // The cleaned song text is preferred, then the cleaned file name, then "Untitled", taking the
    // first that works as a folder name.
    if (songText.isNotEmpty())
    {
        const auto cleaned = sanitize (scrubTrademarks (songText));
        if (isFolderName (cleaned))
            return cleaned;
    }

    const auto fromFile = sanitize (file.getFileNameWithoutExtension());
    return isFolderName (fromFile) ? fromFile : juce::String (fallbackSongName);
}

void finish (VgmImporter::Scan& scan, const juce::String& kind, const juce::String& songText, const juce::File& file)
{
    scan.name = songName (songText, file);
    // The category joins kind and name with '/'; saveSelected splits it again at the first '/'.
    scan.category = kind + "/" + scan.name;
    // Only the file's name is stored in the preset, not its full path.
    scan.sourceFile = file.getFileName();
    scan.ok = true;
}

void extractInto (VgmImporter::Scan& scan, const std::vector<VgmCommand>& commands, uint32_t clock, int rate)
{
    VgmInstrumentExtractor extractor;
    extractor.extract (commands, clock, (uint32_t)rate);
    // The extractor's instruments are moved out, and the rate is kept so each preset's seqRate
    // matches the source's frame rate.
    scan.instruments = std::move (extractor.instruments);
    scan.count = extractor.mergedCount;
    scan.rate = rate;
}

VgmImporter::Scan scanNsf (const juce::File& file)
{
    VgmImporter::Scan scan;
    NsfPlayer player;
    if (!player.load (file))
    {
        scan.message = "Couldn't import the NSF module.\n\n" + player.error;
        return scan;
    }

    std::vector<VgmCommand> commands;
    uint64_t start = 0;
    // At most 8 songs, each 20 seconds of frames (1,200 at 60 Hz), captured back to back into one
    // list. Each song starts at the time the previous capture returned.
    const int songs = juce::jmin (player.songCount, maxNsfSongs);
    for (int song = 0; song < songs; ++song)
        start = player.captureSong (song, player.rate * nsfSecondsPerSong, commands, start);

    // The player's own silencing writes at each song's end do not count as the module writing.
    if (player.songCount < 1 || player.moduleWrites == 0)
    {
        scan.message = "The module's code ran but never wrote to the 2A03 APU.";
        if (player.hasExpansion)
            scan.message << "\n\nIt declares expansion sound hardware, which this import doesn't capture.";
        return scan;
    }

    extractInto (scan, commands, VgmInstrumentExtractor::defaultClock, player.rate);
    if (scan.instruments.empty())
    {
        scan.message = "No usable instruments found.\n\nThe module produced " +
                       CountText::of ((juce::int64)commands.size(), "2A03 APU write", "2A03 APU writes") +
                       ", but no notes that are audible at note-on and sound for at least two frames.";
        return scan;
    }

    finish (scan, "NSF", player.title, file);
    return scan;
}

bool startsWithNsfMagic (const juce::File& file)
{
    const auto head = regularfile::readPrefix (file, 5);
    // A file shorter than 5 bytes, or one that cannot be read, counts as not NSF and goes on to
    // the VGM parser.
    return head.has_value() && head->getSize() == 5 && std::memcmp (head->getData(), "NESM\x1a", 5) == 0;
}

using ParamList = std::vector<std::pair<juce::String, float>>;

// Puts a value in place of the table entry of that id (appending an id the table lacks), so the saved
// sound is complete whatever was loaded before it.
void setParam (ParamList& params, const char* id, float value)
{
    // Only the first entry with a matching id is updated.
    for (auto& [key, existing] : params)
        if (key == id)
        {
            existing = value;
            return;
        }
    params.emplace_back (id, value);
}

std::unique_ptr<juce::XmlElement> buildPresetXml (const juce::String& category, const juce::String& sourceFile,
                                                  const ExtractedInstrument& instrument, int rate,
                                                  const ParamList& defaults)
{
    auto preset = std::make_unique<juce::XmlElement> ("BrennikPreset");
    preset->setAttribute ("name", instrument.name);
    preset->setAttribute ("category", category);

    // Starting from the manager's defaults means every parameter appears in the preset; the fixed
    // values below then override them.
    ParamList params = defaults;
    auto set = [&params] (const char* id, float value) { setParam (params, id, value); };
    const int channel = instrument.channel;
    auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };
    set ("masterVolume", 0.8f);
    set ("masterTune", 0.0f);
    set ("region", 0.0f);
    set ("engineMode", 0.0f);
    set ("midiMode", 1.0f);
    set ("velocitySens", 0.0f);
    set ("pitchBendRange", 2.0f);
    // Only the instrument's own channel is switched on.
    set ("p1Enabled", flag (channel == 0));
    set ("p2Enabled", flag (channel == 1));
    set ("triEnabled", flag (channel == 2));
    set ("noiseEnabled", flag (channel == 3));
    set ("dpcmEnabled", 0.0f);
    set ("vrc6Enabled", 0.0f);

    const auto duty = (float)instrument.duty;
    const auto volume = (float)instrument.volume;
    // The triangle has no duty or volume setting. A channel outside 0-3 sets nothing specific to a
    // channel.
    switch (channel)
    {
        case 0:
            set ("p1Duty", duty);
            set ("p1Volume", volume);
            set ("p1ConstVol", 1.0f);
            set ("p1Mix", 1.0f);
            break;
        case 1:
            set ("p2Duty", duty);
            set ("p2Volume", volume);
            set ("p2ConstVol", 1.0f);
            set ("p2Mix", 1.0f);
            break;
        case 2:
            set ("triLinearReload", 127.0f);
            set ("triLinearControl", 1.0f);
            set ("triMix", 1.0f);
            break;
        case 3:
            set ("noiseVolume", volume);
            set ("noiseConstVol", 1.0f);
            set ("noiseMode", 0.0f);
            set ("noiseMix", 1.0f);
            break;
        default:
            break;
    }

    set ("seqEnabled", 1.0f);
    // The rate is clamped to 1-60, so 50 stays 50 and 0 becomes 1.
    set ("seqRate", (float)juce::jlimit (1, 60, rate));
    for (auto id : {"seqSyncEnabled", "bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled", "lfoEnabled",
                    "arpEnabled", "portaEnabled", "p1Pan", "p2Pan", "triPan", "noisePan"})
        set (id, 0.0f);

    // Parameters are written in table order: the defaults first, then any ids appended by
    // setParam.
    for (const auto& [id, value] : params)
    {
        auto* param = preset->createNewChildElement ("Param");
        param->setAttribute ("id", id);
        param->setAttribute ("value", (double)value);
    }

    if (channel >= 0 && channel < 8)
    {
        // Only the instrument's channel slot gets its sequence; the other seven stay
        // default-constructed.
        std::array<StepSequenceData, 8> steps;
        steps[(size_t)channel] = instrument.seq;
        writeStepSeqXml (*preset, steps.data());
    }

    preset->setAttribute ("sourceFile", sourceFile);
    return preset;
}
} // namespace

VgmImporter::Scan VgmImporter::scanFile (const juce::File& file)
{
    // Anything without the NSF magic is handed to the VGM parser, which rejects files it cannot
    // read.
    if (startsWithNsfMagic (file))
        return scanNsf (file);

    Scan scan;
    VgmParser parser;
    if (!parser.parse (file))
    {
        scan.message = "Failed to parse VGM file.\n\nFile: " + file.getFullPathName() +
                       "\nSize: " + juce::String (file.getSize()) + " bytes" +
                       "\n\nThe file may be corrupt or not a valid VGM/VGZ.";
        return scan;
    }

    // Rejected only when the file has neither a 2A03 clock nor any APU writes; either one alone
    // moves on to extraction.
    if (parser.apuClock == 0 && !parser.hasApuWrites)
    {
        scan.message = "No 2A03 APU data found.\n\nVGM version: " + juce::String::toHexString ((int)parser.version) +
                       "\n2A03 clock: " + juce::String (parser.apuClock) +
                       "\nCommands: " + CountText::grouped ((juce::int64)parser.commands.size()) +
                       "\n\nThis file may be for a different chip.";
        return scan;
    }

    extractInto (scan, parser.commands, parser.apuClock, (int)parser.rate);
    if (scan.instruments.empty())
    {
        scan.message = "No usable instruments found.\n\nThe file contains " +
                       CountText::of ((juce::int64)parser.commands.size(), "2A03 APU command", "2A03 APU commands") +
                       ". Instruments are captured from notes that are audible at note-on and sound for at least "
                       "two frames (about 33 ms).";
        return scan;
    }

    // The game name is preferred over the track name as the song text.
    finish (scan, "VGM", parser.gameName.isNotEmpty() ? parser.gameName : parser.trackName, file);
    return scan;
}

int VgmImporter::saveSelected (const Scan& scan, const std::vector<bool>& ticks, PresetManager& presetManager)
{
    // Returns how many presets were written, and 0 for every refusal.
    if (!scan.ok || scan.instruments.empty())
        return 0;

    // The kind is the part of the category before the first '/', or "VGM" when there is no '/'.
    const auto kind = scan.category.containsChar ('/') ? scan.category.upToFirstOccurrenceOf ("/", false, false)
                                                       : juce::String ("VGM");
    // Both names are checked again here, since they become folder names inside the library.
    if (!isFolderName (kind) || !isFolderName (scan.name))
        return 0;

    // A linked folder on the way would put the files outside the library: checked before creating.
    const auto library = presetManager.getUserPresetDirectory();
    const auto folder = childFile (childFile (library, kind), scan.name);
    if (!liesInside (folder, library, false) || !folder.createDirectory().wasOk())
        return 0;

    const auto category = kind + ": " + scan.name;
    // All presets saved in one call share a single import time.
    const auto imported = juce::Time::getCurrentTime().toISO8601 (true);

    int written = 0;
    // Ticks beyond the instrument list are ignored, and instruments without a tick are not saved.
    for (size_t i = 0; i < scan.instruments.size() && i < ticks.size(); ++i)
    {
        if (!ticks[i])
            continue;

        const auto& instrument = scan.instruments[i];
        auto preset = buildPresetXml (category, scan.sourceFile, instrument, scan.rate, presetManager.defaults);
        preset->setAttribute ("imported", imported);
        if (preset->writeTo (childFile (folder, sanitize (instrument.name) + ".xml")))
            ++written;
    }

    // The library is refreshed only when at least one file was written.
    if (written > 0)
        presetManager.refreshUserPresets();
    return written;
}

} // namespace vesk

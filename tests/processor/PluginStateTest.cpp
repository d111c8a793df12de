/*
 * Checks how BrennikProcessor saves and restores its plugin state: the Parameters XML with its
 * PARAM children, the MIDI routing default, the current preset, step sequencer data and user DPCM
 * samples. Tests either edit a saved state through the support helpers savedXml, restoreXml,
 * setPlain and plain, or build raw bytes with encode and wrapState and pass them to
 * setStateInformation. A restore is expected to clamp or default bad values and skip elements it
 * does not know. It must leave the processor untouched when the data is not a Parameters state,
 * and a restored processor must save the same bytes again.
 */
#include "ProgramTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using programtest::TempLibraryFixture;

namespace
{
class PluginStateTest : public TempLibraryFixture
{
protected:
    // A user DPCM sample element as the sample manager writes it.
    static void addUserSample (BrennikProcessor& p, const juce::String& name, std::vector<uint8_t> bytes)
    {
        // The manager's current samples are saved into a holder first, so reloading it with the
        // new element appended keeps the samples already there and adds this one; the bytes go
        // into the data attribute as Base64.
        juce::XmlElement holder ("Holder");
        p.dpcmSampleManager.saveToXml (holder);
        auto* e = holder.createNewChildElement ("UserDpcmSample");
        e->setAttribute ("name", name);
        e->setAttribute ("data", juce::Base64::toBase64 (bytes.data(), bytes.size()));
        p.dpcmSampleManager.loadFromXml (holder);
    }

    // Counts only direct children with the tag, not deeper descendants.
    static int countChildren (const juce::XmlElement& xml, const char* tag)
    {
        int n = 0;
        for (auto* e : xml.getChildWithTagNameIterator (tag))
            n += e != nullptr ? 1 : 0;
        return n;
    }

    // Only PARAM children are searched, so an element of another tag carrying the same id is never
    // returned.
    static juce::XmlElement* param (juce::XmlElement& xml, const juce::String& id)
    {
        for (auto* e : xml.getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return e;
        return nullptr;
    }
};
} // namespace

TEST_F (PluginStateTest, NewProcessorSavesRoutingDefaultAndCurrentPresetOnly)
{
    // A fresh processor writes exactly 156 PARAM elements under a Parameters root, the routing
    // default and a CurrentPreset naming Init, and writes no sample or step elements while those
    // hold nothing.
    const auto xml = savedXml (*processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (countChildren (*xml, "PARAM"), 156);

    const auto* routing = xml->getChildByName ("MidiRoutingDefault");
    ASSERT_NE (routing, nullptr);
    // Routing values are one-based MIDI channels, one more than the plain split value; v0 to v3
    // belong to pulse 1, pulse 2, triangle and noise, so the default puts noise on channel 10.
    const int expected[] = {1, 2, 3, 10, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (routing->getIntAttribute ("v" + juce::String (i)), expected[i]);

    const auto* current = xml->getChildByName ("CurrentPreset");
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->getStringAttribute ("name"), "Init");
    EXPECT_TRUE (current->hasAttribute ("group"));
    EXPECT_EQ (countChildren (*xml, "UserDpcmSample"), 0);
    EXPECT_EQ (countChildren (*xml, "StepSeq"), 0);
}

TEST_F (PluginStateTest, RoundTripRestoresTheWholeSound)
{
    ASSERT_TRUE (processor->presetManager.saveUserPreset ("Keeper", processor->apvts, nullptr, "Bank/One", false));
    const int user = processor->presetManager.indexOfPreset ("Keeper", "Bank/One");
    // Switching away to program 67 and back makes the user preset current again before the custom
    // values below are set on top of it.
    processor->setCurrentProgram (user);
    processor->setCurrentProgram (67); // step data of "Acid Riff"
    processor->setCurrentProgram (user);

    setPlain ("p1Volume", 9.0f);
    setPlain ("fltCutoff", 3456.7f);
    setPlain ("splitChTri", 11.0f);
    // The routing default is taken from the current split values, so it now puts the triangle on
    // channel 12 (plain 11 plus one).
    processor->setRoutingDefaultFromCurrent();
    std::array<vesk::StepSequenceData, 8> steps;
    steps[0] = programtest::someSteps (1);
    steps[7] = programtest::someSteps (6);
    // Only channels 0 and 7 get steps; the other six stay default and must come back default.
    processor->publishStepData (steps);
    addUserSample (*processor, "Clap", {0x55, 0xAA, 0x0F});

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    auto restored = makeProcessor();
    restored->setStateInformation (block.getData(), (int)block.getSize());

    // The restored processor must match the program index, the parameters, all eight step channels
    // and the sample's name and bytes.
    EXPECT_EQ (restored->getCurrentProgram(), user);
    EXPECT_EQ (plainOf (*restored, "p1Volume"), 9.0f);
    EXPECT_NEAR (plainOf (*restored, "fltCutoff"), 3456.7f, 0.05f);
    EXPECT_EQ (plainOf (*restored, "splitChTri"), 11.0f);
    for (size_t ch = 0; ch < 8; ++ch)
        EXPECT_TRUE (restored->stepData[ch] == steps[ch]) << ch;
    ASSERT_EQ (restored->dpcmSampleManager.count.load(), 1);
    EXPECT_EQ (restored->dpcmSampleManager.slots[0].name, "Clap");
    EXPECT_EQ (restored->dpcmSampleManager.slots[0].data, (std::vector<uint8_t>{0x55, 0xAA, 0x0F}));

    // The routing default came along: a preset without a split map puts the triangle on 12.
    restored->setCurrentProgram (0);
    EXPECT_EQ (plainOf (*restored, "splitChTri"), 11.0f);

    // Saving the restored processor gives the same state again.
    juce::MemoryBlock again;
    // A second processor restored from the same block must write it back byte for byte, so
    // restoring adds, drops and reorders nothing.
    auto copy = makeProcessor();
    copy->setStateInformation (block.getData(), (int)block.getSize());
    copy->getStateInformation (again);
    EXPECT_TRUE (again == block);
}

TEST_F (PluginStateTest, RestoreReadsTheRoutingDefaultAndCurrentPresetByTheirRules)
{
    auto xml = savedXml (*processor);
    auto* routing = xml->getChildByName ("MidiRoutingDefault");
    // The saved routing default is edited so that v0 (0) and v3 (-5) fall below the channel range,
    // v1 (99) lies above it and v2 is missing.
    routing->setAttribute ("v0", "0");
    routing->setAttribute ("v1", "99");
    routing->removeAttribute ("v2");
    routing->setAttribute ("v3", "-5");
    xml->getChildByName ("CurrentPreset")->setAttribute ("name", "Glide Lead");
    param (*xml, "p1Volume")->setAttribute ("value", 4);

    setPlain ("splitChTri", 6.0f);
    processor->setRoutingDefaultFromCurrent(); // triangle default becomes 7
    // B is shown so the restore can be checked to keep showingA false while it overwrites both
    // compare states.
    processor->abCompare.showingA = false;
    restoreXml (*processor, *xml);

    // Program 0 has no split map of its own, so it takes the routing default just restored: 0 and
    // -5 clamp to channel 1, 99 to channel 16, and the missing v2 keeps the earlier default of 7,
    // plain 6.
    processor->setCurrentProgram (0);
    EXPECT_EQ (plain ("splitChP1"), 0.0f);    // channel 1
    EXPECT_EQ (plain ("splitChP2"), 15.0f);   // channel 16
    EXPECT_EQ (plain ("splitChTri"), 6.0f);   // kept
    EXPECT_EQ (plain ("splitChNoise"), 0.0f); // channel 1

    // The named preset becomes current without being applied.
    restoreXml (*processor, *xml);
    // The state is restored again because program 0 overwrote the parameters. Glide Lead becomes
    // program 17 while p1Volume keeps the state's 4 and portaEnabled stays 0. Both A/B states
    // equal the restored state, and a reset is requested.
    EXPECT_EQ (processor->getCurrentProgram(), 17);
    EXPECT_EQ (plain ("p1Volume"), 4.0f);
    EXPECT_EQ (plain ("portaEnabled"), 0.0f);
    EXPECT_FALSE (processor->abCompare.showingA);
    EXPECT_TRUE (processor->abCompare.stateA.isEquivalentTo (processor->apvts.copyState()));
    EXPECT_TRUE (processor->abCompare.stateB.isEquivalentTo (processor->apvts.copyState()));
    EXPECT_TRUE (processor->resetRequested.load());

    // A name that no preset has leaves the current program alone.
    xml->getChildByName ("CurrentPreset")->setAttribute ("name", "No Such Sound");
    restoreXml (*processor, *xml);
    EXPECT_EQ (processor->getCurrentProgram(), 17);
}

TEST_F (PluginStateTest, RestoreWithoutStepElementsLeavesDefaultStepData)
{
    // The state is saved before any steps exist, so it has no StepSeq elements; program 71 then
    // fills channel 0, and the restore must clear every channel and the A side of the compare back
    // to default.
    const auto plainState = savedXml (*processor);
    processor->setCurrentProgram (71); // "Chip Groove"
    ASSERT_GT (processor->stepData[0].numVol, 0);

    restoreXml (*processor, *plainState);
    for (const auto& s : processor->stepData)
        EXPECT_TRUE (s == vesk::StepSequenceData());
    for (const auto& s : processor->abCompare.stepsA)
        EXPECT_TRUE (s == vesk::StepSequenceData());
}

TEST_F (PluginStateTest, RestoredValuesAreCheckedBeforeTheyReachTheEngines)
{
    struct Case
    {
        const char* id;
        juce::String text;
        float expected;
    };
    const Case cases[] = {
        {"masterVolume", "nan", 0.8f},    // not finite: the parameter's default
        {"fltCutoff", "inf", 1000.0f},    //
        {"p1Volume", "-inf", 15.0f},      //
        {"lfoRate", "abc", 5.0f},         // not a number
        {"noisePeriod", "", 0.0f},        //
        {"p2Volume", "99", 15.0f},        // above the range
        {"dlFeedback", "3", 0.95f},       //
        {"masterTune", "-1e30", -100.0f}, //
        {"pitchBendRange", "0", 1.0f},    // below the range
        {"modWaveform", "42", 6.0f},      // a choice past its last entry
        {"rvMix", "1e400", 0.2f},         // beyond any float: not finite
        // Exponents that overflow the framework's number reader never reach it.
        {"chRate", "1e99999999999", 0.5f},
        {"chDepth", "-7e+0099999999999", 0.25f},
        {"rvSize", "3e-99999999999", 0.0f},
    };

    // Each case overwrites only the value attribute of the matching PARAM in a saved state, so
    // everything else stays as saved.
    auto xml = savedXml (*processor);
    for (const auto& c : cases)
        param (*xml, c.id)->setAttribute ("value", c.text);

    // Elements of the wrong shape are skipped: not a PARAM, or a PARAM naming no parameter.
    xml->createNewChildElement ("Bogus")->setAttribute ("id", "p1Duty");
    // This sets the real p1Duty PARAM to 2, not the Bogus element with the same id, because param
    // never looks at other tags.
    param (*xml, "p1Duty")->setAttribute ("value", 2);
    auto* unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "notAParameter");
    unknown->setAttribute ("value", 1);
    // A PARAM with no id at all is a third malformed element.
    xml->createNewChildElement ("PARAM")->setAttribute ("value", 1);

    // A duplicate does not override the first.
    auto* duplicate = xml->createNewChildElement ("PARAM");
    duplicate->setAttribute ("id", "p1Duty");
    duplicate->setAttribute ("value", 0);

    restoreXml (*processor, *xml);
    // Each value must be finite, match the expected value and equal the raw atomic value, so the
    // checked value is also the one the engines read.
    for (const auto& c : cases)
    {
        const float value = plain (c.id);
        EXPECT_TRUE (std::isfinite (value)) << c.id;
        EXPECT_NEAR (value, c.expected, 1.0e-3f) << c.id << " from '" << c.text << "'";
        EXPECT_EQ (processor->apvts.getRawParameterValue (c.id)->load(), value) << c.id;
    }
    // The appended duplicate with 0 is ignored because the first p1Duty element wins.
    EXPECT_EQ (plain ("p1Duty"), 2.0f);

    // Nothing of the skipped elements is kept and saved again.
    const auto saved = savedXml (*processor);
    EXPECT_EQ (countChildren (*saved, "PARAM"), 156);
    EXPECT_EQ (countChildren (*saved, "Bogus"), 0);
}

namespace
{
// Byte layouts for the saved text: utf8WithMark prefixes the three UTF-8 byte-order-mark bytes,
// while the UTF-16 forms take their mark from encode's separate mark flag.
enum class Encoding
{
    utf8,
    utf8WithMark,
    utf16le,
    utf16be
};

// The text in the given encoding (UTF-16 with a byte-order mark when asked), then nulUnits NUL
// characters of the encoding.
std::vector<juce::uint8> encode (const juce::String& text, Encoding encoding, bool mark, int nulUnits)
{
    std::vector<juce::uint8> bytes;
    if (encoding == Encoding::utf8 || encoding == Encoding::utf8WithMark)
    {
        if (encoding == Encoding::utf8WithMark)
            bytes = {0xEF, 0xBB, 0xBF};
        const char* utf8 = text.toRawUTF8();
        // strlen stops at the first NUL, so only the text's bytes are copied and the requested
        // NULs are appended afterwards.
        bytes.insert (bytes.end(), utf8, utf8 + std::strlen (utf8));
        bytes.insert (bytes.end(), (size_t)nulUnits, 0);
        return bytes;
    }

    const bool little = encoding == Encoding::utf16le;
    // Writes one 16-bit code unit as two bytes, low byte first for little-endian; only bits 0 to
    // 15 of u are used.
    const auto unit = [&bytes, little] (juce::uint32 u)
    {
        const auto low = (juce::uint8) (u & 0xFF), high = (juce::uint8) (u >> 8);
        bytes.push_back (little ? low : high);
        bytes.push_back (little ? high : low);
    };
    if (mark)
        unit (0xFEFF);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32)*p;
        // Code points past 0xFFFF become a surrogate pair: U+10437 is 0x437 past 0x10000, giving
        // 0xD800 + 1 = 0xD801 and 0xDC00 + 0x37 = 0xDC37.
        if (c < 0x10000)
            unit (c);
        else
        {
            unit (0xD800 + ((c - 0x10000) >> 10));
            unit (0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    // In UTF-16 each NUL unit takes two bytes, so nulUnits counts characters, not bytes.
    for (int i = 0; i < nulUnits; ++i)
        unit (0);
    return bytes;
}

// The framework's binary form around text bytes: its marker, the length, the bytes, and the
// framework's own NUL after them.
juce::MemoryBlock wrapState (const std::vector<juce::uint8>& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length covers only the given bytes, so NULs appended by encode lie inside it while the
    // final NUL written here lies outside.
    out.writeInt ((int)text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST_F (PluginStateTest, StatesInEveryTextEncodingAreRead)
{
    // Pulse 1's routing default becomes channel 5, and the sample name is given as UTF-8 bytes
    // beyond ASCII, so every encoding must carry more than plain ASCII.
    setPlain ("p1Volume", 4.0f);
    setPlain ("splitChP1", 4.0f);
    processor->setRoutingDefaultFromCurrent(); // pulse 1 on channel 5
    addUserSample (*processor, juce::String::fromUTF8 ("Trommel \xc3\xa9\xe2\x82\xac \xf0\x9f\x8e\xb5"), {0x55, 0xAA});
    const auto original = savedXml (*processor);
    const auto text = original->toString (juce::XmlElement::TextFormat().singleLine());

    struct Case
    {
        const char* name;
        Encoding encoding;
        bool mark;
        int nulUnits;
    };
    const Case cases[] = {
        {"UTF-8", Encoding::utf8, false, 0},
        {"UTF-8, NULs inside the length", Encoding::utf8, false, 3},
        {"UTF-8 with a byte-order mark", Encoding::utf8WithMark, false, 1},
        {"UTF-16LE with a byte-order mark", Encoding::utf16le, true, 0},
        {"UTF-16LE with a byte-order mark and a NUL", Encoding::utf16le, true, 1},
        {"UTF-16LE with a byte-order mark and three NULs", Encoding::utf16le, true, 3},
        {"UTF-16LE without a byte-order mark", Encoding::utf16le, false, 0},
        {"UTF-16LE without a byte-order mark, with a NUL", Encoding::utf16le, false, 1},
        {"UTF-16BE with a byte-order mark and a NUL", Encoding::utf16be, true, 1},
        {"UTF-16BE without a byte-order mark, with two NULs", Encoding::utf16be, false, 2},
    };
    // Each case wraps the re-encoded text and restores a new processor from it. The state that
    // processor saves must equal the original with attribute order included, since isEquivalentTo
    // gets false.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = wrapState (encode (text, c.encoding, c.mark, c.nulUnits));
        auto restored = makeProcessor();
        restored->setStateInformation (block.getData(), (int)block.getSize());

        EXPECT_EQ (plainOf (*restored, "p1Volume"), 4.0f);
        const auto saved = savedXml (*restored);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getChildByName ("MidiRoutingDefault")->getIntAttribute ("v0"), 5);
        EXPECT_TRUE (saved->isEquivalentTo (original.get(), false)); // the sample's name too
    }
}

TEST_F (PluginStateTest, ForeignAndFutureStates)
{
    setPlain ("p1Volume", 6.0f);
    // resetRequested is cleared first so that a later true can only come from a restore that
    // succeeds; before is a deep copy, so changes to the live state cannot alter it.
    processor->resetRequested = false;
    const auto before = processor->apvts.copyState().createCopy();

    // Bytes that are no state, and a state with another root, change nothing at all.
    const char garbage[] = "not a state at all";
    processor->setStateInformation (garbage, (int)sizeof (garbage));
    processor->setStateInformation (nullptr, 0);

    // The framework's binary form around text that is not UTF-8, or with a length past the end.
    juce::MemoryOutputStream bad;
    // The header claims 300 bytes, but only 256 bytes of 0xFF and the 11 characters of Parameters>
    // follow, 267 in all, and 0xFF never occurs in UTF-8.
    bad.writeInt (0x21324356);
    bad.writeInt (300);
    for (int i = 0; i < 256; ++i)
        bad.writeByte ((char)0xFF);
    bad << "Parameters>";
    processor->setStateInformation (bad.getData(), (int)bad.getDataSize());
    juce::MemoryBlock overlong;
    juce::AudioProcessor::copyXmlToBinary (*savedXml (*processor), overlong);
    // A valid binary state cut to half its size leaves the stored length pointing past the end.
    overlong.setSize (overlong.getSize() / 2);
    processor->setStateInformation (overlong.getData(), (int)overlong.getSize());
    // The foreign root carries a p1Volume PARAM that must not be applied, because the root is not
    // Parameters.
    juce::XmlElement foreign ("SomethingElse");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "p1Volume");
    restoreXml (*processor, foreign);
    // None of the five inputs may change the state or request a reset.
    EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (before));
    EXPECT_FALSE (processor->resetRequested.load());

    // Text the framework's parser overruns or hangs on: an overlong UTF-8 form (read safely, as
    // Windows-1252 text) and a processing instruction followed by text inside an element (refused).
    for (const std::string& text : {std::string ("<Parameters><PARAM id=\"p1Volume\" value=\"3\" x=\"\xC0\xAF\"/>"
                                                 "</Parameters>"),
                                    std::string ("<Parameters><PARAM id=\"p1Volume\" value=\"4\"/><?pi x?>text"
                                                 "</Parameters>")})
    {
        // Each text is wrapped by hand in the same layout that wrapState writes.
        juce::MemoryOutputStream wrapped;
        wrapped.writeInt (0x21324356);
        wrapped.writeInt ((int)text.size());
        wrapped.write (text.data(), text.size());
        wrapped.writeByte (0);
        processor->setStateInformation (wrapped.getData(), (int)wrapped.getDataSize());
    }
    // Only the first text takes effect, setting p1Volume to 3; the refused second text leaves it
    // there instead of setting 4.
    EXPECT_EQ (plain ("p1Volume"), 3.0f);

    // A future state with extra elements and attributes, and without some parameters, restores
    // what it knows.
    juce::XmlElement future ("Parameters");
    future.setAttribute ("version", "99");
    auto* p = future.createNewChildElement ("PARAM");
    p->setAttribute ("id", "p1Volume");
    p->setAttribute ("value", 11);
    p->setAttribute ("curve", "log");
    p->createNewChildElement ("Automation")->setAttribute ("points", "1,2,3");
    future.createNewChildElement ("Macro")->setAttribute ("target", "p1Volume");
    // Channel 2 is restored from numVol and the comma-separated vol list, alongside an attribute
    // the processor does not know.
    auto* steps = future.createNewChildElement ("StepSeq");
    steps->setAttribute ("ch", 2);
    steps->setAttribute ("numVol", 2);
    steps->setAttribute ("vol", "7,8");
    steps->setAttribute ("swing", 0.3);
    restoreXml (*processor, future);

    EXPECT_EQ (plain ("p1Volume"), 11.0f);
    EXPECT_EQ (processor->stepData[2].numVol, 2);
    EXPECT_EQ (processor->stepData[2].vol[1], 8);
    // A successful restore requests a reset, and the next save still writes all 156 parameters
    // although the future state listed only one.
    EXPECT_TRUE (processor->resetRequested.load());
    EXPECT_EQ (countChildren (*savedXml (*processor), "PARAM"), 156);
}

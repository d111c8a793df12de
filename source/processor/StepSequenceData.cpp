/*
 * Compares, copies and serialises per-channel step lists. Shared copies move field by field
 * through relaxed atomic loads and stores. A reader running alongside a writer therefore sees no
 * torn field but may see old and new fields mixed. The XML side writes one StepSeq element per
 * channel with steps and reads them back, clamping every count and value.
 */
#include "processor/StepSequenceData.h"

namespace vesk
{
namespace
{
template <typename T> T loadRelaxed (const T& v) noexcept
{
    // A compiler builtin that loads a plain field atomically, so the struct keeps ordinary
    // members.
    return __atomic_load_n (&v, __ATOMIC_RELAXED);
}

template <typename T> void storeRelaxed (T& target, T v) noexcept
{
    __atomic_store_n (&target, v, __ATOMIC_RELAXED);
}
} // namespace

bool StepSequenceData::operator== (const StepSequenceData& other) const noexcept
{
    // Compares every step slot, even those past the counts, so lists that are equal up to their
    // counts but differ beyond them are unequal.
    return vol == other.vol && pitch == other.pitch && duty == other.duty && numVol == other.numVol &&
           numPitch == other.numPitch && numDuty == other.numDuty && volLoop == other.volLoop &&
           pitchLoop == other.pitchLoop && dutyLoop == other.dutyLoop;
}

void StepSequenceData::loadSharedFrom (const StepSequenceData& shared) noexcept
{
    for (std::size_t i = 0; i < (std::size_t)maxSteps; ++i)
    {
        vol[i] = loadRelaxed (shared.vol[i]);
        pitch[i] = loadRelaxed (shared.pitch[i]);
        duty[i] = loadRelaxed (shared.duty[i]);
    }
    numVol = loadRelaxed (shared.numVol);
    numPitch = loadRelaxed (shared.numPitch);
    numDuty = loadRelaxed (shared.numDuty);
    volLoop = loadRelaxed (shared.volLoop);
    pitchLoop = loadRelaxed (shared.pitchLoop);
    dutyLoop = loadRelaxed (shared.dutyLoop);
}

void StepSequenceData::storeSharedFrom (const StepSequenceData& source) noexcept
{
    for (std::size_t i = 0; i < (std::size_t)maxSteps; ++i)
    {
        storeRelaxed (vol[i], source.vol[i]);
        storeRelaxed (pitch[i], source.pitch[i]);
        storeRelaxed (duty[i], source.duty[i]);
    }
    storeRelaxed (numVol, source.numVol);
    storeRelaxed (numPitch, source.numPitch);
    storeRelaxed (numDuty, source.numDuty);
    storeRelaxed (volLoop, source.volLoop);
    storeRelaxed (pitchLoop, source.pitchLoop);
    storeRelaxed (dutyLoop, source.dutyLoop);
}

namespace
{
constexpr int numChannels = 8;

// Joins the first count entries with commas: {3,0,7} with count 3 gives "3,0,7", and count 0 gives
// empty text.
juce::String joinSteps (const std::array<int, StepSequenceData::maxSteps>& steps, int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ",";
        text << steps[(size_t)i];
    }
    return text;
}

// The longest list worth reading: 64 entries of up to 11 characters and a comma each. Longer
// text is refused before it is split, so a huge attribute costs no more than its own bytes.
constexpr size_t maxListBytes = (size_t)StepSequenceData::maxSteps * 12;

void readSteps (const juce::XmlElement& e, const char* attribute, std::array<int, StepSequenceData::maxSteps>& steps,
                int lo, int hi)
{
    // Empty or overlong text leaves the array as it was.
    const auto& text = e.getStringAttribute (attribute);
    if (text.isEmpty() || text.getNumBytesAsUTF8() > maxListBytes)
        return;

    // Entries are the pieces between commas (an empty one counts), at most the first 64.
    auto p = text.getCharPointer();
    // "5,,9" gives 5, 0, 9. Parsing stops at the end of the text, so later slots keep their
    // values, and any pieces after the 64th are ignored.
    for (size_t j = 0; j < steps.size(); ++j)
    {
        const auto start = p;
        while (!p.isEmpty() && *p != ',')
            ++p;
        // Each entry is clamped, so 20 in a 0-to-15 list becomes 15.
        steps[j] = juce::jlimit (lo, hi, juce::String (start, p).getIntValue());
        // A trailing comma yields one more, empty entry: "1," gives 1, 0.
        if (p.isEmpty())
            break;
        ++p;
    }
}
} // namespace

void writeStepSeqXml (juce::XmlElement& parent, const StepSequenceData* data)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& s = data[ch];
        if (!s.hasSteps())
            continue;

        auto* e = parent.createNewChildElement ("StepSeq");
        e->setAttribute ("ch", ch);
        e->setAttribute ("numVol", s.numVol);
        e->setAttribute ("numPitch", s.numPitch);
        e->setAttribute ("numDuty", s.numDuty);
        e->setAttribute ("volLoop", s.volLoop ? 1 : 0);
        e->setAttribute ("pitchLoop", s.pitchLoop ? 1 : 0);
        e->setAttribute ("dutyLoop", s.dutyLoop ? 1 : 0);
        if (s.numVol > 0)
            e->setAttribute ("vol", joinSteps (s.vol, s.numVol));
        if (s.numPitch > 0)
            e->setAttribute ("pitch", joinSteps (s.pitch, s.numPitch));
        if (s.numDuty > 0)
            e->setAttribute ("duty", joinSteps (s.duty, s.numDuty));
    }
}

bool readStepSeqXml (const juce::XmlElement& parent, StepSequenceData* data)
{
    // Every channel is reset first, so a channel without an element ends up reset.
    for (int ch = 0; ch < numChannels; ++ch)
        data[ch].reset();

    bool readAny = false;
    for (auto* e : parent.getChildWithTagNameIterator ("StepSeq"))
    {
        const int ch = e->getIntAttribute ("ch", -1);
        // A missing or out-of-range ch is skipped. A later element with the same ch overwrites the
        // counts and any lists it carries.
        if (ch < 0 || ch >= numChannels)
            continue;

        auto& s = data[ch];
        // Counts are clamped apart from the lists, so numVol 100 becomes 64 even when the list has
        // 3 entries.
        s.numVol = juce::jlimit (0, StepSequenceData::maxSteps, e->getIntAttribute ("numVol", 0));
        s.numPitch = juce::jlimit (0, StepSequenceData::maxSteps, e->getIntAttribute ("numPitch", 0));
        s.numDuty = juce::jlimit (0, StepSequenceData::maxSteps, e->getIntAttribute ("numDuty", 0));
        s.volLoop = e->getBoolAttribute ("volLoop", false);
        s.pitchLoop = e->getBoolAttribute ("pitchLoop", false);
        s.dutyLoop = e->getBoolAttribute ("dutyLoop", false);
        readSteps (*e, "vol", s.vol, 0, 15);
        readSteps (*e, "pitch", s.pitch, -12, 12);
        readSteps (*e, "duty", s.duty, 0, 7);
        // True once any element with a valid ch was read, even one that holds no steps.
        readAny = true;
    }
    return readAny;
}
} // namespace vesk

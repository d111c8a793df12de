/*
 * Tests the XML form of the per-channel step sequences. writeStepSeqXml turns an array of eight
 * StepSequenceData into StepSeq children, and readStepSeqXml reads them back, limiting ranges,
 * skipping bad channels and refusing oversized lists. The read helper wraps children in a
 * Parameters element and marks every channel first, so each case also shows that reading resets
 * every channel before applying what it finds. The last test runs a very large input in a child
 * process whose address space is capped.
 */
#include "processor/StepSequenceData.h"

#include <gtest/gtest.h>

#include "support/HostileInputs.h"

#include <array>

using vesk::StepSequenceData;

namespace
{
using Steps = std::array<StepSequenceData, 8>;

Steps read (const juce::String& children)
{
    // The parse result is dereferenced without a check, so every case must pass well-formed XML.
    const auto parent = juce::parseXML ("<Parameters>" + children + "</Parameters>");
    Steps steps;
    for (auto& s : steps)
        s.numVol = 99; // reading resets first
    vesk::readStepSeqXml (*parent, steps.data());
    return steps;
}
} // namespace

TEST (StepSeqXml, WritesOnlyChannelsWithLanesInTheFixedAttributeOrder)
{
    Steps steps;
    // Channel 3 gets a two-step volume lane and a looping three-step pitch lane.
    steps[3].numVol = 2;
    steps[3].vol[0] = 15;
    steps[3].vol[1] = 4;
    steps[3].numPitch = 3;
    steps[3].pitch[0] = -12;
    steps[3].pitch[1] = 0;
    steps[3].pitch[2] = 7;
    steps[3].pitchLoop = true;
    steps[5].vol[0] = 3; // steps but no lane length: not written
    // duty[4] is set without numDuty, so channel 5 also has no lane length.
    steps[5].duty[4] = 6;

    juce::XmlElement parent ("Parameters");
    vesk::writeStepSeqXml (parent, steps.data());
    // Only channel 3 has a non-zero length, so only one element is written. The expected string
    // fixes the order as channel, the three lengths, the three loop flags, then the lists. Each
    // list holds only its length's worth of entries, and an empty list is left out.
    EXPECT_EQ (parent.getNumChildElements(), 1);
    EXPECT_EQ (parent.getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<StepSeq ch=\"3\" numVol=\"2\" numPitch=\"3\" numDuty=\"0\" volLoop=\"0\" pitchLoop=\"1\" "
               "dutyLoop=\"0\" vol=\"15,4\" pitch=\"-12,0,7\"/>");

    const auto back = read (parent.getChildElement (0)->toString());
    // Channel 5 produced no element, so it reads back as a default channel like the rest.
    for (size_t ch = 0; ch < 8; ++ch)
        EXPECT_TRUE (back[ch] == (ch == 3 ? steps[3] : StepSequenceData())) << ch;
}

TEST (StepSeqXml, ReadingRules)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // A plain function pointer, which each captureless lambda below converts to.
        void (*expect) (const Steps&);
    };

    const Case cases[] = {
        {"channel 8 or missing is skipped",
         "<StepSeq ch=\"8\" numVol=\"3\"/><StepSeq numVol=\"3\"/><StepSeq ch=\"-1\" numVol=\"3\"/>",
         [] (const Steps& s)
         {
             for (const auto& c : s)
                 EXPECT_TRUE (c == StepSequenceData());
         }},
        {"lengths are limited to 64", "<StepSeq ch=\"0\" numVol=\"100\" numPitch=\"-4\"/>",
         [] (const Steps& s)
         {
             // 100 clamps down to 64 and -4 clamps up to 0.
             EXPECT_EQ (s[0].numVol, 64);
             EXPECT_EQ (s[0].numPitch, 0);
         }},
        {"values are limited and non-numbers read as 0", "<StepSeq ch=\"1\" numVol=\"3\" vol=\"20,-1,x\"/>",
         [] (const Steps& s)
         {
             // 20 clamps to 15, -1 clamps to 0 and "x" reads as 0; vol[3] lies beyond the list and
             // keeps the default step of 15.
             EXPECT_EQ (s[1].vol[0], 15);
             EXPECT_EQ (s[1].vol[1], 0);
             EXPECT_EQ (s[1].vol[2], 0);
             EXPECT_EQ (s[1].vol[3], 15);
         }},
        {"pitch and duty ranges", "<StepSeq ch=\"2\" numPitch=\"2\" pitch=\"-40,40\" numDuty=\"2\" duty=\"9,-3\"/>",
         [] (const Steps& s)
         {
             // Pitch is limited to -12..12 and duty to 0..7.
             EXPECT_EQ (s[2].pitch[0], -12);
             EXPECT_EQ (s[2].pitch[1], 12);
             EXPECT_EQ (s[2].duty[0], 7);
             EXPECT_EQ (s[2].duty[1], 0);
         }},
        {"a length without its list keeps default steps", "<StepSeq ch=\"4\" numDuty=\"3\"/>",
         [] (const Steps& s)
         {
             EXPECT_EQ (s[4].numDuty, 3);
             EXPECT_EQ (s[4].duty[0], 0);
             // vol[0] at 15 shows the volume lane kept its default steps.
             EXPECT_EQ (s[4].vol[0], 15);
         }},
        {"a list longer than its length is stored", "<StepSeq ch=\"5\" numVol=\"1\" vol=\"1,2,3\" volLoop=\"1\"/>",
         [] (const Steps& s)
         {
             // numVol stays 1 even though all three listed values are stored.
             EXPECT_EQ (s[5].numVol, 1);
             EXPECT_EQ (s[5].vol[2], 3);
             EXPECT_TRUE (s[5].volLoop);
         }},
        {"the later element for a channel overwrites only what it lists",
         "<StepSeq ch=\"6\" numVol=\"3\" vol=\"1,2,3\" volLoop=\"1\"/>"
         "<StepSeq ch=\"6\" numVol=\"2\" vol=\"9\"/>",
         [] (const Steps& s)
         {
             // The second element has no volLoop, so the flag returns to false; only vol[0] is
             // written, and vol[1] and vol[2] keep the first element's values.
             EXPECT_EQ (s[6].numVol, 2);
             EXPECT_FALSE (s[6].volLoop);
             EXPECT_EQ (s[6].vol[0], 9);
             EXPECT_EQ (s[6].vol[1], 2);
             EXPECT_EQ (s[6].vol[2], 3);
         }},
        {"empty tokens between commas count", "<StepSeq ch=\"7\" numVol=\"3\" vol=\"4,,6\"/>",
         [] (const Steps& s)
         {
             // The empty middle token still takes index 1 and reads as 0, so the 6 lands at index
             // 2.
             EXPECT_EQ (s[7].vol[0], 4);
             EXPECT_EQ (s[7].vol[1], 0);
             EXPECT_EQ (s[7].vol[2], 6);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.expect (read (c.xml));
    }
}

TEST (StepSeqXml, ReportsWhetherAnyValidChannelWasRead)
{
    Steps steps;
    // Channel 9 is out of range, so nothing valid is read and the result is false; channel 0 with
    // no other attributes still counts as read.
    EXPECT_FALSE (vesk::readStepSeqXml (*juce::parseXML ("<P><StepSeq ch=\"9\"/></P>"), steps.data()));
    EXPECT_TRUE (vesk::readStepSeqXml (*juce::parseXML ("<P><StepSeq ch=\"0\"/></P>"), steps.data()));
}

TEST (StepSeqXml, AHugeListIsRefusedBeforeItIsSplit)
{
    // 64 entries in their longest form still read; one character more is refused whole.
    auto longest = juce::String::repeatedString ("-0000000009,", 63) + "-0000000009";
    // The 63 entries with commas take 756 characters and the last takes 11, which makes 767.
    // Padding to 768 (64 × 12) therefore prepends a single '0'.
    longest = longest.paddedLeft ('0', 64 * 12);
    const auto steps = read ("<StepSeq ch=\"1\" numPitch=\"64\" pitch=\"" + longest + "\"/>");
    EXPECT_EQ (steps[1].pitch[0], 0); // the padding made the first entry a plain number
    EXPECT_EQ (steps[1].pitch[1], -9);
    EXPECT_EQ (steps[1].pitch[63], -9);
    // The extra leading '0' makes 769 characters, so the whole list is refused and pitch[1] keeps
    // its default 0.
    EXPECT_EQ (read ("<StepSeq ch=\"1\" pitch=\"0" + longest + "\"/>")[1].pitch[1], 0);

    // 16 MiB of commas, in a child whose address space leaves no room for the old way of
    // splitting them (one string per token, about 1.5 GB).
    EXPECT_TRUE (testsupport::finishesInChild (
        []
        {
            // 512 << 20 is 512 MiB, and the list below is 16 << 20, or 16 MiB of commas.
            testsupport::limitAddressSpaceGrowth (512 << 20);
            juce::XmlElement parent ("Parameters");
            auto* e = parent.createNewChildElement ("StepSeq");
            e->setAttribute ("ch", 0);
            e->setAttribute ("numVol", 3);
            e->setAttribute ("vol", juce::String::repeatedString (",", 16 << 20));
            e->setAttribute ("duty", "1,2,3");
            Steps out;
            // The oversized vol list is refused while numVol and the duty list from the same
            // element still apply, and vol[0] keeps its default of 15.
            return vesk::readStepSeqXml (parent, out.data()) && out[0].numVol == 3 && out[0].vol[0] == 15 &&
                   out[0].duty[2] == 3;
        },
        std::chrono::seconds (300)));
}

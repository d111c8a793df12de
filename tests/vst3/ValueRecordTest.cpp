#include "vst3/ValueRecord.h"
#include "support/ParameterTreeHost.h"
#include "vst3/Echoes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The VST3 host's record of who set each value when, with its clock started a few ticks before it wraps, and a record
// started at its beginning, side by side: every answer the same, wherever the clock runs over.
namespace
{
using vesk::ValueRecord;

constexpr std::uint64_t nearTheWrap = std::numeric_limits<std::uint64_t>::max() - 4;

// The record's answers after each step of a host's session with one parameter: the host's own value on its way to
// the processor while the transport plays, a block that brings it, a report and the host's value after it, a block's
// end, the processor's own change.
std::vector<std::string> session (std::uint64_t clockStart)
{
    testsupport::ParameterTreeHost processor;
    ValueRecord record (processor, clockStart);
    auto& parameter = *processor.getParameters().getUnchecked (0);
    std::vector<std::string> answers;
    const auto note = [&] (const char* step)
    {
        std::vector<int> due;
        record.forEachDue (
            [&] (int index)
            {
                due.push_back (index);
                return parameter.getValue();
            });
        answers.push_back (std::string (step) + ": shown " + std::to_string (record.shown (0, parameter.getValue())) +
                           (record.hostsValueOnItsWay (0) ? ", on its way" : "") +
                           (record.setByHostSinceTheLastBlock (0) ? ", set since the block" : "") + ", due " +
                           std::to_string (due.size()));
    };

    parameter.setValueNotifyingHost (0.8f);
    note ("a program's value");
    record.setByHost (0, 0.3f);
    note ("the host's value, the transport playing");
    record.blockEnded();
    note ("a block that did not bring it");
    parameter.setValueNotifyingHost (0.3f);
    note ("the block that brings it");
    record.reporting (0);
    record.reported (0, 0.3f);
    record.blockEnded();
    note ("a report of it");
    record.setByHost (0, 0.5f);
    note ("the host's next value, after the report");
    parameter.setValueNotifyingHost (0.5f);
    note ("the block that brings that");
    record.blockEnded();
    note ("its end");
    EXPECT_TRUE (record.handedBack (0, 0.3f)) << "the report handed back";
    EXPECT_FALSE (record.handedBack (0, 0.3f)) << "each report comes back once";
    return answers;
}
} // namespace

TEST (ValueRecord, AClockThatRunsOverItsLastValueAnswersAsOneThatStartedAtTheBeginning)
{
    const auto fromTheBeginning = session (1);
    const auto overTheWrap = session (nearTheWrap);
    ASSERT_EQ (fromTheBeginning.size(), overTheWrap.size());
    for (size_t i = 0; i < fromTheBeginning.size(); ++i)
        EXPECT_EQ (overTheWrap[i], fromTheBeginning[i]);
    // The session itself: what each step must come to.
    EXPECT_NE (fromTheBeginning[1].find ("shown 0.300000, on its way, set since the block"), std::string::npos)
        << fromTheBeginning[1];
    EXPECT_NE (fromTheBeginning[3].find ("shown 0.300000, due 0"), std::string::npos) << fromTheBeginning[3];
    EXPECT_NE (fromTheBeginning[5].find ("on its way"), std::string::npos) << fromTheBeginning[5];
    EXPECT_NE (fromTheBeginning[6].find ("due 1"), std::string::npos)
        << "the host's value after a report goes out once it plays: " << fromTheBeginning[6];
}

// The count of values sent wraps: a value sent before the wrap is still one sent before those after it.
TEST (ValueRecord, EchoesKeepTheirOrderOverTheWrapOfTheirCount)
{
    for (const std::uint32_t first : {0u, 0x7ffffffeu, 0xfffffffeu})
    {
        SCOPED_TRACE (first);
        vesk::Echoes echoes (first);
        for (std::uint32_t value : {10u, 11u, 12u, 13u})
            echoes.sent (value);
        EXPECT_TRUE (echoes.cameBack (12u));
        EXPECT_FALSE (echoes.cameBack (11u)) << "a value sent before one that came back came back with it";
        EXPECT_FALSE (echoes.cameBack (10u));
        EXPECT_TRUE (echoes.cameBack (13u));
        EXPECT_FALSE (echoes.cameBack (14u)) << "never sent";
    }
}

// A value marked due again after the block's end told it, while that end goes through the other values due, goes out
// with the next block, whatever was due before (every value, as after a state the host loaded).
TEST (ValueRecord, AValueMarkedDueWhileTheDueOnesGoOutGoesOutWithTheNextBlock)
{
    testsupport::ParameterTreeHost processor;
    ValueRecord record (processor);
    const int late = 1;
    record.reportEveryValueWithNextBlock();
    int reported = 0;
    record.forEachDue (
        [&] (int index)
        {
            if (index == record.size() - 1)
                record.reportWithNextBlock (late);
            ++reported;
            return 0.0f;
        });
    EXPECT_EQ (reported, record.size());
    std::vector<int> next;
    record.forEachDue (
        [&] (int index)
        {
            next.push_back (index);
            return 0.0f;
        });
    EXPECT_EQ (next, std::vector<int> ({late}));
}

/*
 * Tests NsfPlayer, which loads an NSF module, runs its 6502 INIT and PLAY routines, and records
 * the sound-register writes they make as timed VgmCommand entries. NsfBuilder assembles modules so
 * that each header field and code placement can be set per case. writingModule gives a small
 * module whose writes are easy to predict, and expectWrites compares captured commands against
 * register, value and time. The tests cover refusal messages, the memory map, bank switching,
 * per-frame timing, the five silencing writes at a song's end, and the shared limits on cycles and
 * captured writes.
 */
#include <gtest/gtest.h>

#include "chipimport/NsfPlayer.h"

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

using vesk::NsfPlayer;
using vesk::VgmCommand;

namespace
{

using Bytes = std::vector<uint8_t>;

/** An NSF module: header fields, and 6502 code placed at addresses from the load address on. */
struct NsfBuilder
{
    int songs = 1;
    int start = 1;
    uint16_t load = 0x8000;
    uint16_t init = 0x8000;
    uint16_t play = 0x8010;
    std::string title = "Test Song";
    uint16_t ntscPeriod = 16639;
    uint16_t palPeriod = 19997;
    uint8_t region = 0;
    uint8_t expansion = 0;
    std::array<uint8_t, 8> banks{};
    // The default 32 bytes of 0x60 make both INIT at $8000 and PLAY at $8010 return at once.
    Bytes program = Bytes (0x20, 0x60); // RTS everywhere

    NsfBuilder& code (uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        // An address is turned into an offset into the program bytes, and the program grows with
        // 0x60 filler so that gaps stay RTS.
        size_t at = (size_t)(address - load);
        if (program.size() < at + bytes.size())
            program.resize (at + bytes.size(), 0x60);
        for (auto b : bytes)
            program[at++] = b;
        return *this;
    }

    Bytes build() const
    {
        // The header is a fixed 128 bytes; the program follows it directly.
        Bytes b (128, 0);
        const char magic[] = "NESM\x1a";
        std::copy (magic, magic + 5, b.begin());
        b[0x05] = 1;
        b[0x06] = (uint8_t)songs;
        b[0x07] = (uint8_t)start;
        auto put16 = [&b] (size_t at, uint16_t v)
        {
            b[at] = (uint8_t)v;
            b[at + 1] = (uint8_t)(v >> 8);
        };
        put16 (0x08, load);
        put16 (0x0A, init);
        put16 (0x0C, play);
        // At most 32 title bytes are copied into the 32-byte field. A longer title therefore fills
        // the field with no zero byte left, and the player must stop at the field's end.
        std::copy (title.begin(), title.begin() + (std::ptrdiff_t)std::min<size_t> (title.size(), 32),
                   b.begin() + 0x0E);
        put16 (0x6E, ntscPeriod);
        std::copy (banks.begin(), banks.end(), b.begin() + 0x70);
        put16 (0x78, palPeriod);
        b[0x7A] = region;
        b[0x7B] = expansion;
        b.insert (b.end(), program.begin(), program.end());
        return b;
    }

    bool loadInto (NsfPlayer& player) const
    {
        const auto bytes = build();
        return player.loadData (bytes.data(), bytes.size());
    }
};

/** INIT writes A to $4000 and X to $4001; PLAY writes $BF to $4002. */
NsfBuilder writingModule()
{
    NsfBuilder nsf;
    nsf.code (0x8000, {0x8D, 0x00, 0x40, 0x8E, 0x01, 0x40, 0x60});
    nsf.code (0x8010, {0xA9, 0xBF, 0x8D, 0x02, 0x40, 0x60});
    return nsf;
}

// One expected register write: reg is the offset from $4000 and time is in samples.
struct Write
{
    uint8_t reg, value;
    uint64_t time;
};

// Every captured command must be an ApuWrite and must match, in order, on register, value and
// time.
void expectWrites (const std::vector<VgmCommand>& got, const std::vector<Write>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (got[i].type, VgmCommand::ApuWrite);
        EXPECT_EQ (got[i].reg, expected[i].reg);
        EXPECT_EQ (got[i].value, expected[i].value);
        EXPECT_EQ (got[i].time, expected[i].time);
    }
}

// Five writes closing each captured song, all at the song's end time: $4000, $4004 and $400C get
// 0x30, $4008 gets 0x80, and $4015 gets 0.
std::vector<Write> silencingAt (uint64_t time)
{
    return {{0x00, 0x30, time}, {0x04, 0x30, time}, {0x08, 0x80, time}, {0x0C, 0x30, time}, {0x15, 0x00, time}};
}

} // namespace

TEST (NsfPlayer, RefusesBrokenModulesWithTheirMessages)
{
    struct Case
    {
        const char* name;
        std::function<void (NsfBuilder&)> editHeader;
        std::function<void (Bytes&)> editBytes;
        const char* message;
    };
    const auto keep = [] (auto&) {};
    // Each case edits either a header field before build or the raw bytes after it, and must be
    // refused with exactly its message. The 128-byte case is refused because a header with no
    // program byte is too small.
    const Case cases[] = {
        {"128 bytes", keep, [] (Bytes& b) { b.resize (128); }, "File is too small to be an NSF module."},
        {"empty", keep, [] (Bytes& b) { b.clear(); }, "File is too small to be an NSF module."},
        {"magic", keep, [] (Bytes& b) { b[3] = 'X'; }, "Not an NSF module (bad magic bytes)."},
        {"magic 0x1A", keep, [] (Bytes& b) { b[4] = 0; }, "Not an NSF module (bad magic bytes)."},
        {"no songs", [] (NsfBuilder& n) { n.songs = 0; }, keep, "The module reports no songs."},
        {"low load without banking", [] (NsfBuilder& n) { n.load = 0x7000; }, keep,
         "Unsupported load address (below $8000 without banking)."},
        {"INIT below $8000", [] (NsfBuilder& n) { n.init = 0x7FFF; }, keep,
         "INIT/PLAY entry points sit outside the module image."},
        {"PLAY below $8000", [] (NsfBuilder& n) { n.play = 0x0100; }, keep,
         "INIT/PLAY entry points sit outside the module image."},
        {"image over 1 MiB", [] (NsfBuilder& n) { n.program.assign (NsfPlayer::maxImageBytes + 1, 0); }, keep,
         "Module image size is out of range."},
        {"image over 1 MiB by its offset",
         [] (NsfBuilder& n)
         {
             // Starting one byte into the bank adds one byte to the image, so maxImageBytes of
             // program overflows by one.
             n.load = 0x8001;
             n.program.assign (NsfPlayer::maxImageBytes, 0);
         },
         keep, "Module image size is out of range."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NsfBuilder nsf;
        c.editHeader (nsf);
        auto bytes = nsf.build();
        c.editBytes (bytes);
        NsfPlayer player;
        EXPECT_FALSE (player.loadData (bytes.data(), bytes.size()));
        EXPECT_EQ (player.error, c.message);
    }

    NsfBuilder noSongs;
    noSongs.songs = 0;
    NsfPlayer player;
    EXPECT_FALSE (noSongs.loadInto (player));
    // A refused module still leaves the header fields it read in the player.
    EXPECT_EQ (player.title, "Test Song") << "header fields stay filled";

    EXPECT_FALSE (
        player.load (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such.nsf")));
    EXPECT_EQ (player.error, "Couldn't read the file.");

    EXPECT_TRUE (writingModule().loadInto (player));
    // A successful load clears the error left by the failed load before it.
    EXPECT_EQ (player.error, "");
}

TEST (NsfPlayer, ImageSizeAndBankCount)
{
    NsfPlayer player;
    NsfBuilder oneByte;
    oneByte.program = {0x60};
    ASSERT_TRUE (oneByte.loadInto (player));
    // A single program byte is padded out to one whole 4096-byte bank.
    EXPECT_EQ (player.bankCount, 1);
    EXPECT_EQ (player.image.size(), 4096u);

    NsfBuilder full;
    full.program.assign (NsfPlayer::maxImageBytes, 0xEA);
    ASSERT_TRUE (full.loadInto (player));
    // maxImageBytes of program fills exactly 256 banks of 4096 bytes.
    EXPECT_EQ (player.bankCount, 256);

    // With banking, the data starts at the load address's offset within its bank.
    NsfBuilder bankedLow;
    // A load address below $8000 is accepted here because the bank bytes are not all zero, which
    // turns banking on.
    bankedLow.load = 0x7000;
    bankedLow.banks = {0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE (bankedLow.loadInto (player));
    EXPECT_TRUE (player.banked);
    EXPECT_EQ (player.image[0], 0x60);

    NsfBuilder bankedOffset;
    bankedOffset.load = 0x8123;
    bankedOffset.banks = {0, 1, 0, 0, 0, 0, 0, 0};
    bankedOffset.program = {0xAB};
    ASSERT_TRUE (bankedOffset.loadInto (player));
    // Load $8123 puts the first program byte at offset 0x123 of bank 0.
    EXPECT_EQ (player.image[0x123], 0xAB);
}

TEST (NsfPlayer, HeaderFieldsAndPlayRate)
{
    struct Case
    {
        uint16_t ntsc, pal;
        uint8_t region;
        int rate;
    };
    // The rate is 1,000,000 divided by the chosen period, truncated: 16,639 gives 60, 16,000 gives
    // 62, and 4,000 gives 250. Periods outside 4,000..50,000, including 0, fall back to 60 for
    // NTSC or 50 for PAL. Region 1 picks the PAL period, while regions 0, 2 and 3 pick NTSC.
    const Case cases[] = {
        {16639, 0, 0, 60}, {20000, 0, 0, 50}, {16000, 0, 0, 62},  {3999, 0, 0, 60},
        {4000, 0, 0, 250}, {50000, 0, 0, 20}, {50001, 0, 0, 60},  {0, 20000, 3, 60},
        {16639, 0, 1, 50}, {0, 19997, 1, 50}, {0, 10000, 1, 100}, {0, 10000, 2, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ntsc << " " << c.pal << " " << (int)c.region);
        NsfBuilder nsf;
        nsf.ntscPeriod = c.ntsc;
        nsf.palPeriod = c.pal;
        nsf.region = c.region;
        NsfPlayer player;
        ASSERT_TRUE (nsf.loadInto (player));
        EXPECT_EQ (player.rate, c.rate);
    }

    NsfBuilder nsf;
    nsf.songs = 12;
    // A start song of 0 is raised to 1.
    nsf.start = 0;
    nsf.expansion = 0x01;
    // The 6 UTF-8 bytes of "Café " plus 26 of the 40 z's fill the 32-byte title field, which gives
    // the expected title.
    nsf.title = std::string ("Caf\xc3\xa9 ") + std::string (40, 'z');
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    EXPECT_EQ (player.songCount, 12);
    EXPECT_EQ (player.startSong, 1);
    EXPECT_TRUE (player.hasExpansion);
    EXPECT_FALSE (player.banked);
    EXPECT_EQ (player.title,
               juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 ")) + juce::String::repeatedString ("z", 26));

    // A byte that is not valid UTF-8 is read as Latin-1, so this title still comes out as "Café".
    nsf.title = "Caf\xe9"; // Latin-1, not UTF-8
    ASSERT_TRUE (nsf.loadInto (player));
    EXPECT_EQ (player.title, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
}

TEST (NsfPlayer, MemoryMap)
{
    NsfBuilder nsf;
    // A 4096-byte program is exactly one bank, so the marker byte at offset 0x123 is easy to find
    // in each window.
    nsf.program.assign (4096, 0);
    nsf.program[0x0000] = 0x60; // INIT returns at once
    nsf.program[0x0123] = 0x5A;
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    std::vector<VgmCommand> out;
    player.captureSong (0, 0, out, 0); // maps the banks

    // Steps through the eight 4 KiB windows $8000..$F000; adding 0x1000 to $F000 wraps to 0, which
    // ends the loop. Each window must read the same marker byte.
    for (uint16_t window = 0x8000; window >= 0x8000; window = (uint16_t)(window + 0x1000))
        EXPECT_EQ (player.busRead ((uint16_t)(window + 0x123)), 0x5A) << std::hex << window;

    // $4015 reads back 0x0F, $5FF8 reads 0, and a write there is ignored because this module does
    // not bank.
    EXPECT_EQ (player.busRead (0x4015), 0x0F);
    EXPECT_EQ (player.busRead (0x5FF8), 0);
    player.busWrite (0x5FF8, 3);
    EXPECT_EQ (player.banks[0], 0) << "no bank switching without banking";

    // The 2 KiB of RAM repeat through $0000..$1FFF, so $0801, $0001 and $1801 are the same byte.
    player.busWrite (0x0801, 0x11);
    EXPECT_EQ (player.busRead (0x0001), 0x11);
    EXPECT_EQ (player.busRead (0x1801), 0x11);
    player.busWrite (0x7FFF, 0x22);
    EXPECT_EQ (player.busRead (0x7FFF), 0x22);
    // $7FFF is the last byte of the wram array, so wram covers $6000..$7FFF.
    EXPECT_EQ (player.wram[0x1FFF], 0x22);
    player.busWrite (0x8123, 0x00);
    EXPECT_EQ (player.busRead (0x8123), 0x5A) << "the image is read-only";
    EXPECT_EQ (player.busRead (0x4000), 0);

    // Outside a capture nothing is recorded.
    player.busWrite (0x4000, 0x3F);
    // Only the five silencing writes from the capture above are present; writes made later are
    // dropped.
    EXPECT_EQ (out.size(), 5u);
}

TEST (NsfPlayer, BankSwitchingSelectsTheWindowsData)
{
    // Bank 0 holds the code; banks 1 and 2 hold one marker byte each at their start.
    NsfBuilder nsf;
    // Header bank 1 for the second window puts bank 1's marker at $9000 when INIT starts.
    nsf.banks = {0, 1, 0, 0, 0, 0, 0, 0};
    nsf.program.assign (3 * 4096, 0x60);
    nsf.program[0x1000] = 0x11;
    nsf.program[0x2000] = 0x22;
    // INIT: read window $9000 (bank 1) into $4000, switch it to bank 5 (= 2 of 3), read it into $4001.
    nsf.code (0x8000, {0xAD, 0x00, 0x90, 0x8D, 0x00, 0x40, 0xA9, 0x05, 0x8D, 0xF9, 0x5F, 0xAD, 0x00, 0x90, 0x8D, 0x01,
                       0x40, 0x60});
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    // Three 4096-byte banks of program give a bank count of 3.
    EXPECT_EQ (player.bankCount, 3);

    std::vector<VgmCommand> out;
    player.captureSong (0, 0, out, 0);
    ASSERT_GE (out.size(), 2u);
    EXPECT_EQ (out[0].value, 0x11);
    EXPECT_EQ (out[1].value, 0x22);
    // The 5 written to $5FF9 is kept as 5, while reads from the window use 5 modulo 3 = 2, hence
    // 0x22.
    EXPECT_EQ (player.banks[1], 5) << "stored as written, reduced only when read";

    // The next song starts from the header's banks again.
    out.clear();
    // A second capture maps the header's banks again, so $9000 shows bank 1's marker, not bank
    // 2's.
    player.captureSong (0, 0, out, 0);
    EXPECT_EQ (out[0].value, 0x11);
}

TEST (NsfPlayer, CaptureTimesAndSilencing)
{
    NsfPlayer player;
    ASSERT_TRUE (writingModule().loadInto (player));

    std::vector<VgmCommand> out;
    // INIT gets the song index in A and 0 in X, and its writes carry the start time of 1000. With
    // zero frames the result is 1000 + 735, since every capture spans frames + 1 frames of 44,100
    // / 60 = 735 samples.
    EXPECT_EQ (player.captureSong (3, 0, out, 1000), 1000u + 735u);
    auto expected = std::vector<Write>{{0x00, 3, 1000}, {0x01, 0, 1000}};
    for (auto w : silencingAt (1000))
        expected.push_back (w);
    expectWrites (out, expected);

    out.clear();
    const uint64_t next = player.captureSong (0, 3, out, 0);
    EXPECT_EQ (next, 4u * 735u);
    // PLAY runs once per frame from the song's start, at the same time as INIT's writes, so three
    // frames give writes at 0, 735 and 1470. Silencing follows at 3 * 735, and the result is 4 *
    // 735.
    expected = {{0x00, 0, 0}, {0x01, 0, 0}, {0x02, 0xBF, 0}, {0x02, 0xBF, 735}, {0x02, 0xBF, 1470}};
    for (auto w : silencingAt (3 * 735))
        expected.push_back (w);
    expectWrites (out, expected);

    out.clear();
    const uint64_t second = player.captureSong (0, 1200, out, 0);
    EXPECT_EQ (second, 1201u * 735u);
    const size_t firstSongRecords = out.size();
    player.captureSong (1, 1200, out, second);
    // The second song starts at the first one's returned time, 1201 * 735 = 882,735, and INIT
    // receives 1 as its song index.
    EXPECT_EQ (out[firstSongRecords].time, 882735u);
    EXPECT_EQ (out[firstSongRecords].value, 1);

    // PAL frames are 882 samples.
    NsfBuilder pal = writingModule();
    pal.region = 1;
    ASSERT_TRUE (pal.loadInto (player));
    out.clear();
    // At PAL's 50 frames a second, a frame is 44,100 / 50 = 882 samples, so two frames return 3 *
    // 882.
    EXPECT_EQ (player.captureSong (0, 2, out, 0), 3u * 882u);
}

TEST (NsfPlayer, OnlySoundRegistersAreRecorded)
{
    NsfBuilder nsf;
    // INIT: LDA #1; STA $4017; STA $4018; STA $3FFF; STA $4014; RTS
    nsf.code (0x8000, {0xA9, 0x01, 0x8D, 0x17, 0x40, 0x8D, 0x18, 0x40, 0x8D, 0xFF, 0x3F, 0x8D, 0x14, 0x40, 0x60});
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    std::vector<VgmCommand> out;
    player.captureSong (0, 0, out, 0);
    // Of the four stores only $4017 and $4014 are recorded: $4018 and $3FFF lie outside the
    // recorded register range.
    ASSERT_EQ (out.size(), 2u + 5u);
    EXPECT_EQ (out[0].reg, 0x17);
    EXPECT_EQ (out[1].reg, 0x14);
    // moduleWrites counts the module's own recorded writes and leaves out the five silencing
    // writes.
    EXPECT_EQ (player.moduleWrites, 2u);
}

TEST (NsfPlayer, RoutinesThatFailToReturn)
{
    {
        // INIT loops for ever after a write: the song adds nothing and takes no time.
        NsfBuilder nsf;
        nsf.code (0x8000, {0x8D, 0x00, 0x40, 0x4C, 0x03, 0x80});
        NsfPlayer player;
        ASSERT_TRUE (nsf.loadInto (player));
        // The two entries already in out must survive untouched.
        std::vector<VgmCommand> out (2);
        // An INIT that never returns drops the whole song: its write is discarded, time stays at
        // 500, and both counters stay at 0.
        EXPECT_EQ (player.captureSong (0, 10, out, 500), 500u);
        EXPECT_EQ (out.size(), 2u);
        // The capture target is cleared again even though INIT was cut short.
        EXPECT_EQ (player.capture, nullptr);
        EXPECT_EQ (player.moduleWrites, 0u);
        EXPECT_EQ (player.capturedWrites, 0u);
    }
    {
        // INIT halts.
        NsfBuilder nsf;
        nsf.code (0x8000, {0x8D, 0x00, 0x40, 0x02});
        NsfPlayer player;
        ASSERT_TRUE (nsf.loadInto (player));
        std::vector<VgmCommand> out;
        // INIT that halts the CPU is treated like one that never returns: no writes and no time.
        EXPECT_EQ (player.captureSong (0, 10, out, 0), 0u);
        EXPECT_TRUE (out.empty());
    }
    {
        // PLAY writes, then hangs on its third call: later frames are skipped, the time line still advances.
        NsfBuilder nsf;
        nsf.code (0x8010, {0xE6, 0x00, 0xA5, 0x00, 0x8D, 0x00, 0x40, 0xC9, 0x03, 0xF0, 0xFE, 0x60});
        NsfPlayer player;
        ASSERT_TRUE (nsf.loadInto (player));
        std::vector<VgmCommand> out;
        EXPECT_EQ (player.captureSong (0, 10, out, 0), 11u * 735u);
        // Writes from the first three calls are kept, the later frames add nothing, and silencing
        // still lands at 10 * 735, the end of the song.
        auto expected = std::vector<Write>{{0x00, 1, 0}, {0x00, 2, 735}, {0x00, 3, 1470}};
        for (auto w : silencingAt (10 * 735))
            expected.push_back (w);
        expectWrites (out, expected);
        // The hung call stops only after spending the PLAY cycle budget.
        EXPECT_GE (player.cyclesSpent, NsfPlayer::playCycleBudget);
    }
}

TEST (NsfPlayer, CountsOnlyTheModulesOwnWrites)
{
    NsfBuilder silent; // INIT and PLAY only return
    NsfPlayer player;
    ASSERT_TRUE (silent.loadInto (player));
    std::vector<VgmCommand> out;
    uint64_t time = 0;
    for (int song = 0; song < 3; ++song)
        time = player.captureSong (song, 100, out, time);
    // Three songs of silencing give 3 * 5 = 15 writes.
    EXPECT_EQ (out.size(), 15u) << "the silencing writes are there";
    EXPECT_EQ (player.moduleWrites, 0u) << "but the module wrote nothing";
    EXPECT_EQ (player.capturedWrites, 15u);

    ASSERT_TRUE (writingModule().loadInto (player));
    EXPECT_EQ (player.moduleWrites, 0u) << "a new module starts a new count";
    out.clear();
    player.captureSong (0, 100, out, 0);
    // Two writes from INIT plus one from each of the 100 PLAY calls make 102.
    EXPECT_EQ (player.moduleWrites, 102u);
}

TEST (NsfPlayer, CaptureIsCappedAtTwoMillionWrites)
{
    // PLAY: 36 x 256 x 4 = 36,864 writes per call, within its cycle budget.
    NsfBuilder nsf;
    nsf.code (0x8010, {0xA2, 0x24, // LDX #36
                       0xA0, 0x00, // LDY #0
                       0x8D, 0x00, 0x40, 0x8D, 0x01, 0x40, 0x8D, 0x02,
                       0x40, 0x8D, 0x03, 0x40, 0x88, 0xD0, 0xF1, // DEY; BNE inner
                       0xCA, 0xD0, 0xEC,                         // DEX; BNE outer
                       0x60});
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    std::vector<VgmCommand> out;
    const uint64_t next = player.captureSong (0, 1200, out, 0);
    // At 36,864 writes per call the cap of two million is reached during the 55th call, because
    // 2,000,000 / 36,864 is about 54.25.
    EXPECT_EQ (out.size(), NsfPlayer::maxCapturedWrites);
    EXPECT_EQ (player.capturedWrites, NsfPlayer::maxCapturedWrites);
    // Hitting the cap does not shorten the time line: the song still spans 1201 frames.
    EXPECT_EQ (next, 1201u * 735u);
    // The last kept write comes from about frame 54, well before frame 60.
    EXPECT_LT (out.back().time, 60u * 735u) << "the capture stopped early";

    // Once full, further songs add nothing.
    const auto before = out.size();
    player.captureSong (1, 10, out, next);
    EXPECT_EQ (out.size(), before);
}

TEST (NsfPlayer, AllSongsShareOneCycleBudget)
{
    // The default budget, shared by every song a player captures, is one billion cycles.
    EXPECT_EQ (NsfPlayer().cycleBudget, 1000000000u);

    // PLAY returns just inside its own budget (199,337 cycles) on every frame.
    NsfBuilder nsf;
    nsf.code (0x8000, {0x8D, 0x00, 0x40, 0x60});
    nsf.code (0x8010, {0xA2, 0x9B,       // LDX #155
                       0xA0, 0x00,       // LDY #0
                       0x88, 0xD0, 0xFD, // DEY; BNE
                       0xCA, 0xD0, 0xF8, // DEX; BNE
                       0x60});
    NsfPlayer player;
    ASSERT_TRUE (nsf.loadInto (player));
    // A 2.5 million cycle budget leaves room for about 1.25 songs of ten PLAY calls.
    player.cycleBudget = 2500000; // ten frames fit 1.25 times

    std::vector<VgmCommand> out;
    uint64_t time = 0;
    std::vector<uint64_t> writesPerSong;
    for (int song = 0; song < 4; ++song)
    {
        const auto before = player.moduleWrites;
        const auto start = time;
        time = player.captureSong (song, 10, out, time);
        writesPerSong.push_back (player.moduleWrites - before);
        // Songs 0 and 1 still take their full 11 frames, while songs 2 and 3, started after the
        // budget ran out, return their start time unchanged.
        EXPECT_EQ (time, song < 2 ? start + 11 * 735 : start);
    }
    // Each song's one write comes from INIT; songs 2 and 3 record nothing.
    EXPECT_EQ (writesPerSong, (std::vector<uint64_t>{1, 1, 0, 0}));
    EXPECT_GE (player.cyclesSpent, player.cycleBudget);
    // The check runs often enough that spending overshoots the budget by fewer than 16 cycles.
    EXPECT_LT (player.cyclesSpent, player.cycleBudget + 16);
}

TEST (NsfPlayer, RealModulesLoadOrAreRefusedClearly)
{
    // Real modules are read from the shared test data folder; without that folder the test is
    // skipped rather than failed.
    const juce::File dir (juce::String (BRENNIK_TESTDATA_DIR) + "/nsf");
    if (!dir.isDirectory())
        GTEST_SKIP() << "NOT RUN: no real NSF modules at " << dir.getFullPathName()
                     << " (the shared test data lies beside the source tree)";

    // Every refusal of a real module must use one of the six messages tested above, so a new
    // failure mode shows up here.
    const std::set<juce::String> messages = {"File is too small to be an NSF module.",
                                             "Not an NSF module (bad magic bytes).",
                                             "The module reports no songs.",
                                             "Unsupported load address (below $8000 without banking).",
                                             "INIT/PLAY entry points sit outside the module image.",
                                             "Module image size is out of range."};
    const auto files = dir.findChildFiles (juce::File::findFiles, false, "*.nsf");
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        NsfPlayer player;
        if (!player.load (file))
        {
            EXPECT_TRUE (messages.count (player.error) == 1) << player.error;
            continue;
        }
        EXPECT_GE (player.songCount, 1);
        std::vector<VgmCommand> out;
        uint64_t time = 0;
        // Captures up to eight songs of two seconds each. A song either adds nothing or spans
        // (frames + 1) frames of 44,100 / rate samples, with integer division, so rate 62 gives
        // 711 samples a frame.
        for (int song = 0; song < std::min (player.songCount, 8); ++song)
        {
            const auto start = time;
            time = player.captureSong (song, player.rate * 2, out, time);
            EXPECT_TRUE (time == start ||
                         time == start + (uint64_t)(player.rate * 2 + 1) * (44100u / (uint64_t)player.rate));
        }
        uint64_t last = 0;
        for (const auto& c : out)
        {
            // Every recorded write is a sound register no higher than $4017, and times never go
            // backwards across songs.
            EXPECT_EQ (c.type, VgmCommand::ApuWrite);
            EXPECT_LE (c.reg, 0x17);
            EXPECT_GE (c.time, last);
            last = c.time;
        }
        // Modules whose names start with "db_" must produce writes of their own, and names with
        // "vrc6" or "5b" must declare an expansion chip.
        if (file.getFileName().startsWith ("db_"))
        {
            EXPECT_GT (player.moduleWrites, 0u);
        }
        if (file.getFileName().contains ("vrc6") || file.getFileName().contains ("5b"))
        {
            EXPECT_TRUE (player.hasExpansion);
        }
    }
}

TEST (NsfPlayer, OversizedFileIsRefusedWithoutReadingItWhole)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nsfsize", "");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("big.nsf");
    const auto bytes = writingModule().build();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    // Grows the file to 4 GiB; on file systems that allow it the added space is a sparse hole, so
    // the test stays quick.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t)1 << 32);

    NsfPlayer player;
    EXPECT_FALSE (player.load (file));
    // The size alone causes the refusal, with the same message as an oversized image in memory.
    EXPECT_EQ (player.error, "Module image size is out of range.");

    // Cut back to the header plus maxImageBytes, the file is the largest accepted, which gives 256
    // banks.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 128 + NsfPlayer::maxImageBytes);
    EXPECT_TRUE (player.load (file));
    EXPECT_EQ (player.bankCount, 256);
    dir.deleteRecursively();
}

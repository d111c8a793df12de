/*
 * Loads an NSF module and runs its INIT and PLAY routines on the 6502 emulation to capture its APU
 * register writes. loadData reads the header fields, checks the entry points and size, and copies
 * the program into 4 KiB banks at its load offset. captureSong resets memory and the bank map,
 * connects the CPU's bus to busRead and busWrite, then runs INIT followed by one PLAY call per
 * frame. busWrite turns each $4000-$4017 write into a VgmCommand stamped with the current frame's
 * time. Counters kept across songs cap the records and emulated cycles for the whole module.
 */
#include "chipimport/NsfPlayer.h"

#include "engine/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{

uint16_t u16At (const uint8_t* p)
{
    // The header stores 16-bit values little-endian.
    return (uint16_t)(p[0] | (p[1] << 8));
}

/** A header text field: up to its first zero byte, at most 32 bytes, as UTF-8. Fields that are not valid
    UTF-8 (old modules often carry Latin-1 names) are taken byte for byte. */
juce::String headerText (const uint8_t* field)
{
    size_t length = 0;
    while (length < 32 && field[length] != 0)
        ++length;

    auto* chars = reinterpret_cast<const char*> (field);
    if (juce::CharPointer_UTF8::isValidString (chars, (int)length))
        return juce::String::fromUTF8 (chars, (int)length);

    // length is at most 32, so 33 entries hold the name and its terminator; each byte becomes the
    // code point of equal value.
    juce::juce_wchar wide[33];
    for (size_t i = 0; i < length; ++i)
        wide[i] = field[i];
    wide[length] = 0;
    return juce::String (juce::CharPointer_UTF32 (wide));
}

int playRate (uint16_t periodMicros, int fallback)
{
    // Periods outside 4,000-50,000 microseconds (rates above 250 Hz or below 20 Hz) use the
    // region's standard rate.
    if (periodMicros < 4000 || periodMicros > 50000)
        return fallback;
    // Rounded to nearest, halves to even: 16,639 us gives 60, 16,000 us gives 62.
    return (int)std::nearbyint (1000000.0 / periodMicros);
}

} // namespace

bool NsfPlayer::load (const juce::File& file)
{
    error = {};

    // No valid module is larger than its header plus the largest image, so at most one byte more is read:
    // enough for the header checks to run and for the size check to refuse it.
    constexpr auto readLimit = (juce::int64) (headerBytes + maxImageBytes + 1);
    const auto bytes = regularfile::readPrefix (file, (size_t)readLimit);
    if (!bytes.has_value())
    {
        error = "Couldn't read the file.";
        return false;
    }
    return loadData (bytes->getData(), bytes->getSize());
}

bool NsfPlayer::loadData (const void* rawData, size_t size)
{
    error = {};
    // The totals describe the module that is loaded, so each load starts them at zero.
    capturedWrites = 0;
    moduleWrites = 0;
    cyclesSpent = 0;

    // The file must hold at least one program byte past the 128-byte header.
    if (rawData == nullptr || size <= headerBytes)
    {
        error = "File is too small to be an NSF module.";
        return false;
    }

    auto* data = static_cast<const uint8_t*> (rawData);
    if (data[0] != 'N' || data[1] != 'E' || data[2] != 'S' || data[3] != 'M' || data[4] != 0x1A)
    {
        error = "Not an NSF module (bad magic bytes).";
        return false;
    }

    songCount = data[0x06];
    // A start song of 0 is read as 1.
    startSong = data[0x07] == 0 ? 1 : data[0x07];
    loadAddress = u16At (data + 0x08);
    initAddress = u16At (data + 0x0A);
    playAddress = u16At (data + 0x0C);
    title = headerText (data + 0x0E);
    artist = headerText (data + 0x2E);
    rightsHolder = headerText (data + 0x4E);

    // Only region bits equal to 1 select the PAL period at $78; every other value uses the NTSC
    // period at $6E.
    const bool pal = (data[0x7A] & 3) == 1;
    rate = pal ? playRate (u16At (data + 0x78), 50) : playRate (u16At (data + 0x6E), 60);

    hasExpansion = data[0x7B] != 0;
    std::copy (data + 0x70, data + 0x78, initialBanks.begin());
    // Any non-zero initial bank byte switches the module to bank switching through $5FF8-$5FFF.
    banked = std::any_of (initialBanks.begin(), initialBanks.end(), [] (uint8_t b) { return b != 0; });

    if (songCount < 1)
    {
        error = "The module reports no songs.";
        return false;
    }
    if (!banked && loadAddress < 0x8000)
    {
        error = "Unsupported load address (below $8000 without banking).";
        return false;
    }
    if (initAddress < 0x8000 || playAddress < 0x8000)
    {
        error = "INIT/PLAY entry points sit outside the module image.";
        return false;
    }

    // A banked module's data starts at its load address's offset within a 4 KiB bank; an unbanked
    // one starts at its distance from $8000. For load address $C080, banked gives offset $080 and
    // unbanked gives $4080.
    const size_t offset = banked ? (size_t)(loadAddress & 0x0FFF) : (size_t)(loadAddress - 0x8000);
    const size_t programBytes = size - headerBytes;
    const size_t imageBytes = offset + programBytes;
    if (imageBytes > maxImageBytes)
    {
        error = "Module image size is out of range.";
        return false;
    }

    // Rounded up to whole banks: offset $80 plus 5,000 program bytes is 5,128 bytes, so 2 banks
    // and an 8,192-byte zero-padded image.
    bankCount = (int)((imageBytes + bankBytes - 1) / bankBytes);
    image.assign ((size_t)bankCount * bankBytes, 0);
    std::copy (data + headerBytes, data + size, image.begin() + (std::ptrdiff_t)offset);
    return true;
}

void NsfPlayer::busWrite (uint16_t address, uint8_t value)
{
    if (address < 0x2000)
        ram[address & 0x07FFu] = value;
    else if (address >= 0x6000 && address < 0x8000)
        wram[(size_t)(address - 0x6000)] = value;
    else if (address >= 0x5FF8 && address <= 0x5FFF)
    {
        if (banked)
            banks[(size_t)(address - 0x5FF8)] = value;
    }
    else if (address >= 0x4000 && address <= 0x4017)
    {
        // APU writes are kept only while captureSong is running, under the register's low byte
        // ($00-$17). moduleWrites counts only the writes that were actually recorded.
        if (capture != nullptr && appendWrite ((uint8_t)address, value))
            ++moduleWrites;
    }
}

bool NsfPlayer::appendWrite (uint8_t reg, uint8_t value)
{
    // Past the cap, writes are dropped; the capture loop stops at the end of the current PLAY call.
    if (capturedWrites >= maxCapturedWrites)
        return false;
    VgmCommand command;
    command.type = VgmCommand::ApuWrite;
    command.reg = reg;
    command.value = value;
    // All writes made during one PLAY call share the time of that frame's start.
    command.time = captureTime;
    capture->push_back (command);
    ++capturedWrites;
    return true;
}

bool NsfPlayer::runRoutine (uint16_t address, uint8_t regA, uint64_t budget)
{
    // The call gets the smaller of its own budget and what is left of the module's total, so once
    // the total is spent every later call gets no cycles.
    const uint64_t left = cyclesSpent < cycleBudget ? cycleBudget - cyclesSpent : 0;
    const uint64_t before = cpu.cycles;
    const bool returned = cpu.call (address, regA, 0, 0, std::min (budget, left));
    cyclesSpent += cpu.cycles - before;
    return returned;
}

uint64_t NsfPlayer::captureSong (int song, int frames, std::vector<VgmCommand>& out, uint64_t startTime)
{
    // Memory and banks are reset for each song, so one song's state never carries into the next.
    ram.fill (0);
    wram.fill (0);
    if (banked)
        banks = initialBanks;
    else
        banks = {0, 1, 2, 3, 4, 5, 6, 7};

    cpu.read = [this] (uint16_t address) { return busRead (address); };
    cpu.write = [this] (uint16_t address, uint8_t value) { busWrite (address, value); };
    cpu.sp = 0xFD;
    cpu.p = 0x24;
    cpu.pc = initAddress;
    cpu.cycles = 0;
    cpu.jammed = false;

    capture = &out;
    captureTime = startTime;
    // Samples per frame at 44,100 Hz: 735 at 60 Hz and 882 at 50 Hz; a rate below 1 is treated as
    // 1.
    const uint64_t frameLength = 44100u / (uint64_t)std::max (rate, 1);

    // These snapshots let a failed INIT leave the list and the totals as they were.
    const size_t listBefore = out.size();
    const size_t capturedBefore = capturedWrites;
    const size_t moduleBefore = moduleWrites;

    // X is 0 (NTSC) whatever the module's region.
    if (!runRoutine (initAddress, (uint8_t)song, initCycleBudget))
    {
        out.resize (listBefore);
        capturedWrites = capturedBefore;
        moduleWrites = moduleBefore;
        capture = nullptr;
        return startTime;
    }

    const auto frameCount = (uint64_t)std::max (frames, 0);
    // Stops early once the record cap is reached or PLAY does not return.
    for (uint64_t frame = 0; frame < frameCount && capturedWrites < maxCapturedWrites; ++frame)
    {
        captureTime = startTime + frame * frameLength;
        if (!runRoutine (playAddress, 0, playCycleBudget))
            break;
    }

    captureTime = startTime + frameCount * frameLength;
    // Silences every channel at the end of the last frame. Both pulses and the noise channel are
    // set to constant volume 0, the triangle's linear counter to 0, and all channels are disabled
    // in $4015. Past the cap, these writes are dropped too.
    appendWrite (0x00, 0x30);
    appendWrite (0x04, 0x30);
    appendWrite (0x08, 0x80);
    appendWrite (0x0C, 0x30);
    appendWrite (0x15, 0x00);

    capture = nullptr;
    // The next song starts one frame after this one ends. For 1,200 frames at 60 Hz from time 0,
    // the silencing writes fall at 882,000 and the next start is 882,735.
    return captureTime + frameLength;
}

} // namespace vesk

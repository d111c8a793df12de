#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/ClapAbi.h"

namespace vesk::test
{
// A list of CLAP events that serves as a plug-in's input list and as its output list.
class ClapEventList
{
public:
    ClapEventList();

    void addNote (std::uint16_t type, std::uint32_t time, int channel, int key, double velocity);
    void addParam (std::uint32_t time, clap::Id id, double value);
    void addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void addTransport (std::uint32_t time, double tempo);
    void clear();

    std::size_t size() const { return offsets.size(); }
    const clap::EventHeader* get (std::size_t index) const;

    // The parameter value events in the list, as (id, value).
    std::vector<std::pair<clap::Id, double>> paramValues() const;
    int countOfType (std::uint16_t type) const;

    clap::InputEvents input{};
    clap::OutputEvents output{};

private:
    void push (const clap::EventHeader& event);

    std::vector<std::uint8_t> storage;
    std::vector<std::size_t> offsets;
};
} // namespace vesk::test

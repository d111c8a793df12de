/*
 * Keeps CLAP events packed in one byte buffer and exposes them through the C function tables that
 * a plug-in reads from and writes to. The constructor points the ctx of both tables at this
 * object, so each lambda casts ctx back and calls size, get or push; a copied list would still
 * point at the original. Each add method builds a complete event on the stack and hands it to
 * push, and the query methods read the buffer back through get.
 */
#include "ClapEventList.h"

namespace vesk::test
{
ClapEventList::ClapEventList()
{
    input.ctx = this;
    input.size = [] (const clap::InputEvents* list)
    { return (std::uint32_t) static_cast<ClapEventList*> (list->ctx)->size(); };
    input.get = [] (const clap::InputEvents* list, std::uint32_t index)
    { return static_cast<ClapEventList*> (list->ctx)->get (index); };
    output.ctx = this;
    // Every pushed event is accepted, so the plug-in is always told that its push succeeded.
    output.tryPush = [] (const clap::OutputEvents* list, const clap::EventHeader* event)
    {
        static_cast<ClapEventList*> (list->ctx)->push (*event);
        return true;
    };
}

// Copies event.size bytes starting at the header, which works because each add method passes the
// header member that begins a whole event struct. Offsets rather than pointers are kept because
// resize may move the buffer, so a pointer from get is only good until the next push.
void ClapEventList::push (const clap::EventHeader& event)
{
    // Events are kept 8-byte aligned, as a host's list would keep them.
    const auto offset = (storage.size() + 7) & ~std::size_t (7);
    // Example: with 41 bytes stored, the offset rounds up to 48, and a 40-byte event grows the
    // buffer to 88.
    storage.resize (offset + event.size);
    std::memcpy (storage.data() + offset, &event, event.size);
    offsets.push_back (offset);
}

const clap::EventHeader* ClapEventList::get (std::size_t index) const
{
    // An index past the end gives null instead of reading beyond the offsets.
    if (index >= offsets.size())
        return nullptr;

    return reinterpret_cast<const clap::EventHeader*> (storage.data() + offsets[index]);
}

void ClapEventList::addNote (std::uint16_t type, std::uint32_t time, int channel, int key, double velocity)
{
    clap::EventNote note{};
    note.header = {sizeof (note), time, clap::coreEventSpaceId, type, 0};
    // A noteId of -1 means the note carries no id of its own.
    note.noteId = -1;
    note.portIndex = 0;
    note.channel = (std::int16_t)channel;
    note.key = (std::int16_t)key;
    note.velocity = velocity;
    push (note.header);
}

void ClapEventList::addParam (std::uint32_t time, clap::Id id, double value)
{
    clap::EventParamValue param{};
    param.header = {sizeof (param), time, clap::coreEventSpaceId, clap::eventParamValue, 0};
    param.paramId = id;
    param.noteId = -1;
    // In CLAP, -1 in port, channel and key is the wildcard, so the value applies to the parameter
    // as a whole rather than to one note.
    param.portIndex = -1;
    param.channel = -1;
    param.key = -1;
    param.value = value;
    push (param.header);
}

void ClapEventList::addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap::EventMidi midi{};
    midi.header = {sizeof (midi), time, clap::coreEventSpaceId, clap::eventMidi, 0};
    midi.portIndex = 0;
    midi.data[0] = status;
    midi.data[1] = data1;
    midi.data[2] = data2;
    push (midi.header);
}

void ClapEventList::addTransport (std::uint32_t time, double tempo)
{
    clap::EventTransport transport{};
    transport.header = {sizeof (transport), time, clap::coreEventSpaceId, clap::eventTransport, 0};
    // Only tempo and playing are flagged; every other transport field stays zero from the value
    // initialisation.
    transport.flags = clap::transportHasTempo | clap::transportIsPlaying;
    transport.tempo = tempo;
    push (transport.header);
}

void ClapEventList::clear()
{
    // The ctx wiring set up in the constructor is untouched, so one list can be reused from block
    // to block.
    storage.clear();
    offsets.clear();
}

std::vector<std::pair<clap::Id, double>> ClapEventList::paramValues() const
{
    std::vector<std::pair<clap::Id, double>> values;

    // get cannot return null here, because i stays below size.
    for (std::size_t i = 0; i < size(); ++i)
        if (const auto* event = get (i); event->type == clap::eventParamValue)
        {
            const auto* param = reinterpret_cast<const clap::EventParamValue*> (event);
            values.emplace_back (param->paramId, param->value);
        }

    return values;
}

int ClapEventList::countOfType (std::uint16_t type) const
{
    int count = 0;

    for (std::size_t i = 0; i < size(); ++i)
        if (get (i)->type == type)
            ++count;

    return count;
}
} // namespace vesk::test

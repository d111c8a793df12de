// Restores user DPCM samples from arbitrary state elements, saves them again and plays every sample.
#include "engine/DpcmChannel.h"
#include "engine/DpcmSampleManager.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static vesk::DpcmSampleManager manager;
    static vesk::DpcmChannel channel;

    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    // Attribute texts are printable ASCII: the fuzzer exercises the sample elements, not the XML parser.
    auto text = [&]()
    {
        std::string s;
        for (int n = next(); n > 0 && pos < size; --n)
            s.push_back (static_cast<char> (0x20 + next() % 0x5f));
        return juce::String (s);
    };

    juce::XmlElement state ("Parameters");
    while (pos < size)
    {
        auto* element = state.createNewChildElement ((next() & 7) != 0 ? "UserDpcmSample" : "Other");
        if ((next() & 1) != 0)
            element->setAttribute ("name", text());
        if ((next() & 3) != 0)
            element->setAttribute ("data", text());
    }

    manager.loadFromXml (state);
    juce::XmlElement saved ("Parameters");
    manager.saveToXml (saved);
    manager.loadFromXml (saved);

    channel.setRateIndex (15, true);
    channel.loop = size % 2 == 0;
    for (int index = -1; index < 22; ++index)
    {
        manager.loadInto (index, channel);
        channel.noteOn();
        for (int i = 0; i < 64; ++i)
            channel.process();
    }
    return 0;
}

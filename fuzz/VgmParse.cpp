// Any byte sequence given to the VGM/VGZ reader parses or is refused, within the reader's caps.
#include "chipimport/VgmParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    vesk::VgmParser parser;
    parser.parseData (data, size);

    if (parser.commands.size() > vesk::VgmParser::maxCommands ||
        parser.trackName.length() > vesk::VgmParser::maxNameLength ||
        parser.gameName.length() > vesk::VgmParser::maxNameLength)
        std::abort();
    uint64_t last = 0;
    for (const auto& command : parser.commands)
    {
        if (command.time < last)
            std::abort();
        last = command.time;
    }
    return 0;
}

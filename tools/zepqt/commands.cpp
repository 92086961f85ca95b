#include "command.h"

namespace zep::tool {

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"info", "the audio and video properties of a movie, its codecs and key frames",
         "zepqt info [--json] [--] FILE", RunInfo},
    };
    return commands;
}

}  // namespace zep::tool

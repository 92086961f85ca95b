/*
 * Holds the table that ties each command name to its help text and to the function that runs it.
 * The program's main function compares its first argument with the names and calls the matching
 * function with the arguments after it, while the help prints the same entries. A command missing
 * from this table can be neither run nor listed.
 */
#include "command.h"

namespace zep::tool {

const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Names must differ, because main runs the first match.
    static const std::vector<Command> commands = {
        {"info", "the audio and video properties of a movie, its codecs and key frames",
         "zepqt info [--json] [--as-shown] [--] FILE", RunInfo},
        {"frames",
         "the frames the component delivers, as PNG pictures frame-000000.png ... in a folder",
         "zepqt frames FILE --out DIR [--size WxH] [--rate FPS] [--bilinear] [--start-frame "
         "N|--start-ms T] [--count N] [--as-shown]",
         RunFrames},
        {"audio", "the decoded sound as a 16-bit WAV file",
         "zepqt audio FILE --out OUT.wav [--rate R] [--channels C] [--as-shown]", RunAudio},
        {"sheet",
         "a contact sheet: frames spread evenly over the movie, each labelled with its time",
         "zepqt sheet FILE --out SHEET.png [--columns C] [--rows R] [--width W] [--as-shown]",
         RunSheet},
        {"transcode",
         "writes a movie again through a second object: MPEG-4 (profile 3) and AAC (profile 9) "
         "unless asked otherwise",
         "zepqt transcode IN OUT [--video-profile P] [--audio-profile P] [--size WxH] [--rate FPS] "
         "[--audio-rate HZ] [--audio-channels N] [--no-audio] [--no-video] [--fast-start] "
         "[--as-shown]",
         RunTranscode},
        {"atoms",
         "the atom tree of a movie: type, size and offset of each atom, the fields of header and "
         "table atoms",
         "zepqt atoms FILE", RunAtoms},
        {"recover",
         "rebuilds the header of a movie whose writing was cut off, from the journal beside it",
         "zepqt recover MOVIE", RunRecover},
    };
    return commands;
}

}  // namespace zep::tool

// What the whole-pipeline fuzz targets, the damaged-movies test and the soak do with each movie:
// open it through QuickTimeFile as a host does, read every frame at the track size and at another
// size, read all of its sound, seek to a few frames, times and samples and read after each. Every
// loop has a bound, so a movie that claims more than it holds still ends.
#pragma once

#include <string>

#include "component/quicktime_file_interface.h"

namespace zep::test {

struct WalkLimits {
    long framesPerPass = 2000;      // frames read in each pass to the end
    long soundReads = 4000;         // ReadAudio calls of 4096 samples to the end of the sound
    long largestPicture = 1 << 22;  // pixels; larger track sizes are read at the other size only
    // Pictures through ReadVideo (an array handed over) instead of ReadVideoFast (the caller's
    // array filled in place), as a caller in another apartment reads them: a proxy hands over
    // arrays, never a descriptor behind a byte pointer.
    bool handedOver = false;
};

struct WalkResult {
    HRESULT opened = E_FAIL;
    long frames = 0;       // pictures delivered, all passes together
    long trackFrames = 0;  // of which in the pass at the track size
    long samples = 0;      // sound samples delivered (every channel's)
    bool ended = true;     // every pass to the end ended before its bound
    LONG framesCount = 0;  // videoFramesCount after opening
};

// Opens path on file (a failed or good open replaces what was open) and walks it; the movie is
// closed again at the end.
WalkResult WalkMovie(IQuickTimeFile* file, const std::string& path, const WalkLimits& limits = {});

}  // namespace zep::test

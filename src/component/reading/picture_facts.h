// PictureFacts: how a movie's header says its pictures are to be shown, read once when a movie
// opens: the chosen video track's clockwise turn (its track header's matrix), the pixel aspect
// ratio of its sample description ("pasp") and the first timecode of the movie's timecode track.
#pragma once

#include <string>

#include "container/movie_file.h"
#include "media/picture_turn.h"
#include "platform/win32.h"

namespace zep {

struct PictureFacts {
    LONG rotation = 0;              // clockwise, 0, 90, 180 or 270 degrees
    media::PictureTurn turn;        // the matrix's form, mirrored or not
    double pixelAspectRatio = 1.0;  // a pixel's width over its height
    std::string startTimecode;      // "HH:MM:SS:FF" (";" before the frames when drop-frame)
};

// The facts of the movie's video track at index videoTrack (-1: none, and only the timecode is
// looked for). Reads the timecode track's first sample from the file.
PictureFacts ReadPictureFacts(MovieFile& movie, int videoTrack);

// The clockwise turn of a track header's matrix, to the nearest quarter turn.
LONG MatrixRotation(const std::int32_t (&matrix)[9]);

// A frame count of a timecode track as HH:MM:SS:FF at framesPerSecond frames a second (the
// nominal rate: 30 for 29.97); with dropFrame, frame numbers 0 and 1 (2 and 3 at 60) are left out
// of every minute but each tenth, and ";" comes before the frames.
std::string TimecodeText(std::uint32_t frame, std::uint32_t framesPerSecond, bool dropFrame);

}  // namespace zep

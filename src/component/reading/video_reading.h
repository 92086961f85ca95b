// Reading the chosen video track frame by frame: one sample from the track's cursor, decoded by the
// session's decoder and handed to the host at the host's size, resized from the decoded picture
// when the sizes differ. The decoders keep state from frame to frame, so every frame the cursor
// passes on its way forward is decoded, whether or not it is delivered.
#pragma once

#include <cstdint>

#include "component_state.h"
#include "reading/presentation_order.h"
#include "reading/reading_session.h"

namespace zep {

// Decodes the sample at the video cursor. When hostPixels is not null the picture is delivered
// there: hostWidth x hostHeight x 4 bytes, rows in the order the decoder gives them (bottom row
// first), no row padding. False when no picture came: the end of the track, a sample shorter than 3
// bytes, or one the decoder refused (the cursor then stands after it), or a sample the file did not
// deliver (the cursor stays on it and session.sampleUnread is set). The session's decoded size
// becomes the picture's.
// Codings whose decoder holds pictures back (B-frames, decoding threads) read on until a picture
// comes, and after the last sample the held pictures are drained, so pictures come one per call in
// presentation order. intra, when given, tells whether the picture was intra-coded.
bool ReadVideoSample(ReadingSession& session, ComponentState& state, BYTE* hostPixels,
                     bool* intra = nullptr);

// Positions the video cursor on frame (a key frame, or the end) for decoding afresh: what the
// decoder holds is dropped.
void RestartVideoAt(ReadingSession& session, std::int64_t frame);

// The frame decoding must start from to reach frame: the last key frame at or before it whose
// picture the decoder reports as intra-coded (a sync sample that decodes as inter-coded is no
// starting point), 0 when none is, and shown at or before frame. The video cursor stands there
// afterwards, ready to decode; the result is the frame, in presentation order, of its picture.
std::int64_t StartingPoint(ReadingSession& session, ComponentState& state, std::int64_t frame);

// The decode position of the key frame StartingPoint(frame) starts from, when that is known
// without decoding anything (every sync sample it would try has decoded before); -1 otherwise.
std::int64_t KnownStartingKey(ReadingSession& session, std::int64_t frame);

// Decodes on from the video cursor, delivering nothing, until the next picture is landing's (at
// or after the video position). False when a picture did not come or a sample moved the position
// by other than one frame; the cursor then stands wherever decoding stopped.
bool DecodeOnTo(ReadingSession& session, ComponentState& state, std::int64_t landing);

// Moves the video cursor to target before the next frame is read. Moving onto a frame that is not a
// key frame decodes, without delivering them, the frames from the last key frame at or before
// target (or from the cursor, when it stands between that key frame and target), so that the next
// picture is built on the right references. Moving onto a key frame or the end only repositions.
void AdvanceVideoTo(ReadingSession& session, ComponentState& state, std::int64_t target);

}  // namespace zep

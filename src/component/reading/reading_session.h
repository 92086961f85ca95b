// ReadingSession: one movie open for reading. It owns the movie with its chosen sound and video
// tracks, how its header says the pictures are shown, the video track's decoder with the size its
// pictures decode to, the key frames, where the host's frame sequence stands, the picture kept for
// repeats and the decoded audio not yet handed out; read with "ApplyEditLists", the tracks'
// timelines and where the host stands on them. Ending the session (its destructor) stops the
// decoder and closes the movie.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "coding/video_decoder.h"
#include "container/movie_file.h"
#include "frame_rate_mapping.h"
#include "media/picture_turn.h"
#include "owned_frame.h"
#include "platform/heap_buffer.h"
#include "reading/edit_timeline.h"
#include "reading/key_frames.h"
#include "reading/picture_facts.h"

namespace zep {

// Decoded audio not yet handed to the host: values begin start values into the buffer. Empty
// after opening and seeking.
struct AudioCarryOver {
    HeapBuffer buffer;
    std::uint32_t values = 0;  // 16-bit values waiting
    std::uint32_t start = 0;
    void Clear() { *this = AudioCarryOver(); }
};

struct ReadingSession {
    ReadingSession() = default;
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;
    // Members go in reverse order: the decoder stops before the movie closes.
    ~ReadingSession() = default;

    const TrackInfo* AudioTrack() const { return movie.Track(audioTrack); }
    const TrackInfo* VideoTrack() const { return movie.Track(videoTrack); }

    // The frame, in presentation order, that the next picture shows: the video cursor less the
    // samples whose pictures the decoder still holds.
    std::int64_t VideoPosition() const {
        const TrackInfo* video = VideoTrack();
        return video ? static_cast<std::int64_t>(video->cursor.currentSample) - videoHeldBack +
                           videoPresentationShift
                     : 0;
    }

    // The size of the pictures as the host gets them: the decoded size, its sides swapped when the
    // pictures are turned a quarter.
    PictureSize ShownSize() const {
        return turn.SwapsSides() ? PictureSize{decodedSize.height, decodedSize.width} : decodedSize;
    }

    // Forgets where the host's frame sequence stood and the picture kept for repeats.
    void ResetHostClock() {
        hostClock.Reset();
        lastHostPicture.Release();
    }

    MovieFile movie;
    int audioTrack = -1;  // index into the movie's tracks, -1 when none
    int videoTrack = -1;
    std::unique_ptr<VideoDecoder> decoder;
    // The size of the pictures the video track decodes to: the decoder's, which wins over the
    // track's description (the properties and the host's size at opening come from it).
    PictureSize decodedSize;
    PictureFacts facts;      // the turn, pixel shape and start timecode the movie's header gives
    PictureColours colours;  // the matrix and range the decoder read the first picture with
    // How the pictures are turned on their way to the host: the header matrix's form with
    // "AutoRotate", as stored otherwise. turned holds a turned picture that is then resized.
    media::PictureTurn turn;
    OwnedFrame turned;
    KeyFrames keyFrames;
    std::int64_t videoHeldBack = 0;  // samples read whose pictures the decoder has not handed out
    // The presentation frame of the sample decoding restarted from, less its place in decode order
    // (an open group of pictures shows pictures decoded after its key frame before it).
    std::int64_t videoPresentationShift = 0;
    std::set<std::int64_t> interCodedKeys;  // sync samples whose pictures decoded as inter-coded
    std::set<std::int64_t> intraKeys;       // and those whose pictures decoded as intra-coded
    // The decoder has decoded every sample from a starting point (the first sample, a key frame
    // StartingPoint chose) up to the cursor: decoding on from it gives whole pictures.
    bool videoDecodedWhole = true;
    // Set when the file failed to deliver a video sample it held at opening (a read error, the
    // file cut shorter); whoever walks samples on the host's behalf clears it first.
    bool sampleUnread = false;

    // Reading at another host frame rate: where the host's frame sequence stands, and the last
    // delivered picture, handed out again while the host rate is above the track's.
    HostFrameClock hostClock;
    OwnedFrame lastHostPicture;
    AudioCarryOver audioCarryOver;

    // Reading on the movie's timeline: each chosen track's timeline (not applied: the host counts
    // the media as it is) and where the host stands on it. The media side (the video cursor, the
    // audio decode and its carry-over) is moved to what the host's position shows when it is read.
    EditTimeline videoTimeline;
    EditTimeline audioTimeline;
    std::int64_t timelineFrame = 0;   // the timeline frame the next picture shows
    std::int64_t timelineSample = 0;  // the timeline sample the next sound starts at
    // The media sample (track rate) the audio decode hands out next; -1 when not known.
    std::int64_t audioMediaSample = 0;
    // The picture an empty edit holds, as last delivered, and its place in presentation order.
    OwnedFrame heldPicture;
    std::int64_t heldPictureFrame = -1;
};

}  // namespace zep

// ComponentState: everything one QuickTimeFile object keeps between calls: the chosen tracks, the
// codec components, the QuickTime bridge, the movie, the names, the host's picture and audio
// formats, the settings, the mode and the two frame buffers with their pixel stores. Each object
// has its own; nothing here is shared or locked (the object lives in one apartment).
#pragma once

#include <cstdint>

#include "codec_components.h"
#include "codecs/qt_bridge.h"
#include "container/movie_file.h"
#include "media/frame_buffer.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/heap_buffer.h"
#include "platform/win32.h"

namespace zep {

// The object's mode.
enum ComponentMode : LONG {
    kModeClosed = 0,
    kModeReading = 1,  // after OpenFile
    kModeWriting = 2,  // after CreateFile
};

// Where the host's frame sequence stands when it reads at another rate than the track's: the last
// host frame delivered and the source frame it showed. Empty (-1) after opening, seeking, skipping
// and a new host format, and after a failed read.
struct HostFrameClock {
    std::int64_t hostFrame = -1;
    std::int64_t sourceFrame = -1;
    void Reset() { *this = HostFrameClock(); }
};

struct ComponentState {
    int audioTrack = -1;  // index into the movie's tracks, -1 when none
    int videoTrack = -1;

    ComPtr<codecs::AudioCodecComponent> audioCodec;  // created on first need
    ComPtr<codecs::VideoCodecComponent> videoCodec;  // created with the object

    QtBridge qtBridge;  // also holds the current VideoFormat (the track's, or the writing format)
    MovieFile movie;

    Bstr fileName;  // the last name opened
    Bstr audioCodecName;
    Bstr videoCodecName;
    VARIANT_BOOL hasAudio = VARIANT_FALSE;
    VARIANT_BOOL hasVideo = VARIANT_FALSE;

    LONG resizingMode = 0;  // 1 bilinear, anything else nearest-neighbour
    LONG audioOutputRate = 0;
    LONG audioOutputChannels = 0;
    LONG hostWidth = 0;  // the size and rate at which pictures go to and come from the host
    LONG hostHeight = 0;
    double hostFrameRate = 0;
    LONG interleavingRate = 0;  // kept from one movie to the next
    LONG mode = kModeClosed;

    // Decoded audio not yet handed to the host: a heap buffer and its count of sample frames (of
    // the track's channel count) and of 16-bit values, which begin audioCarryOverStart values into
    // the buffer. A buffer that was reset holds nothing.
    HeapBuffer audioCarryOver;
    std::uint32_t audioCarryOverFrames = 0;
    std::uint32_t audioCarryOverValues = 0;
    std::uint32_t audioCarryOverStart = 0;

    media::FrameBuffer movieFrame;  // the picture at the movie's frame size
    media::FrameBuffer hostFrame;   // the picture at the host's size
    HeapBuffer movieFramePixels;    // the stores the frame buffers point at (when they have one)
    HeapBuffer hostFramePixels;

    // Reading at another host frame rate: where the host's frame sequence stands, and the last
    // delivered picture, handed out again while the host rate is above the track's.
    HostFrameClock hostClock;
    HeapBuffer lastHostPicture;

    // Writing counters: pictures received from the host so far.
    std::uint64_t hostFramesReceived = 0;
};

}  // namespace zep

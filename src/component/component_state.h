// ComponentState: what one QuickTimeFile object keeps whichever session it holds: the codec
// components, the QuickTime bridge, the writing format chosen for the next movie, the codec names,
// the media flags, the host's picture and audio formats and the settings. Closing resets all but
// the codec components, the bridge, the writing format, the interleaving rate and the additional
// parameters. Each
// object has its own; nothing here is shared or locked (the object lives in one apartment).
#pragma once

#include <cstdint>

#include "additional_params.h"
#include "codec_components.h"
#include "codecs/qt_bridge.h"
#include "container/video_format.h"
#include "owned_frame.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/win32.h"

namespace zep {

// The object's mode, as the session it holds tells it.
enum ComponentMode : LONG {
    kModeClosed = 0,
    kModeReading = 1,  // after OpenFile
    kModeWriting = 2,  // after CreateFile
};

struct ComponentState {
    ComPtr<codecs::AudioCodecComponent> audioCodec;  // created on first need
    ComPtr<codecs::VideoCodecComponent> videoCodec;  // created with the object

    QtBridge qtBridge;
    // SetQTVideoFormat's choice, kept from one movie to the next; CreateFile hands a copy to the
    // writing session, which owns the format of the movie it writes.
    VideoFormat writingFormat;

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
    AdditionalParams params;    // SetAdditionalParam's values, kept from one movie to the next

    // The picture at the host's size while reading: resized into, then copied out to the host's
    // array when that cannot take it directly.
    OwnedFrame hostFrame;
};

}  // namespace zep

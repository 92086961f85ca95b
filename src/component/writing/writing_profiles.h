// The writing profiles: the video profiles of SetQTVideoFormat (codec code, name, spatial quality,
// depth, extension) and the audio profiles of SetQTAudioFormat (coding, encoder and its bit rate,
// forced format, name). One table each; everything that needs a profile's settings reads them here.
#pragma once

#include <cstdint>

#include "codec_components.h"
#include "container/video_format.h"
#include "platform/win32.h"

namespace zep {

// Builds the writing format of profile at width and height (rounded down to multiples of 4) and
// frameRate: depth 24 (32 for TIFF and ProRes 4444), colour table -1, temporal quality 0, the
// profile's codec code, spatial quality, compressor name and extension. False, changing nothing, for a profile outside
// the table, when the rate is not a number in (0, 1000], or a side is below 4 after rounding or the
// picture would not fit in 2^31 bytes.
bool BuildWritingFormat(LONG width, LONG height, double frameRate, LONG profile,
                        VideoFormat& format);

// The name of a writing format's coding ("TIFF", "MPEG-4 Video", "Sorenson Video 3",
// "Sorenson Video", "H.263", "H.264", "Apple ProRes 422", "Apple ProRes 4444"), empty when it has
// none.
const char* WritingFormatName(const VideoFormat& format);

// An audio writing profile.
struct AudioWritingProfile {
    LONG coding = 0;  // kCoding*
    enum class Encoder { kNone, kPcm, kMp3, kAac, kAmrFormat, kAmr } encoder = Encoder::kNone;
    LONG bitRate = 0;              // kbit/s of the MP3 and AAC encoders
    LONG amrMode = 0;              // of coding 23
    bool forcesAmrFormat = false;  // 8000 Hz mono whatever was asked
    const char* name = nullptr;
};

// The profile's settings; false for a profile outside 1 to 15.
bool AudioWritingProfileOf(LONG profile, AudioWritingProfile& settings);

// True when the profile's coding carries the host's rate and channel count as they are: PCM any
// rate with 1 to 8 channels, AAC its 13 rates (7350 to 96000 Hz) with 1 to 8 channels, MP3 its 9
// rates (8000 to 48000 Hz) with 1 or 2. The AMR profiles code 8000 Hz mono from whatever they are
// given: true.
bool AudioProfileCarries(const AudioWritingProfile& profile, LONG rate, LONG channels);

}  // namespace zep

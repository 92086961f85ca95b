// The names the component gives to audio and video codings: an audio coding is named from its
// four-character code (a table that also knows each code with its bytes reversed), a video coding
// from its track's compressor name.
#pragma once

#include <cstdint>
#include <string>

#include "container/video_format.h"

namespace zep {

// "A-Law", "u-Law", "PCM", "AMR Narrowband", "MPEG layer-3", "MPEG2/4 Audio", "IMA ADPCM 4:1",
// "QDesign Music 2", "QDesign Music", "MACE 6:1", "MACE 3:1"; "" for any other code.
std::string AudioCodecName(std::uint32_t codecCode);

// The compressor name without its length byte (at most 31 characters, ending at the first NUL
// byte), each byte taken as one Latin-1 character. When that leaves nothing, the coding's own name
// for the well-known codes (avc1 "H.264", mp4v "MPEG-4 Video", hvc1 "HEVC", ...), else "H.263".
std::u16string VideoCodecName(const VideoFormat& format);

}  // namespace zep

// VideoEncoder: the seam between writing and a video codec. Prepare readies the encoder for the
// writing format; then pictures are encoded one after another. Destruction stops encoding. Two
// implementations, chosen by MakeVideoEncoder (video_coders.h): "mp4v" through
// VideoCodecComponent, every other coding through the QuickTime bridge.
//
// One way to fail: Prepare answers S_OK or a failed HRESULT with the error object raised. After
// that nothing fails: a picture the codec cannot code is an answer, false (the writer leaves it
// out).
//
// Pictures are 32-bit, bottom row first, rows of width x 4 bytes (the frame-buffer layout).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "container/colour_description.h"
#include "container/video_format.h"
#include "platform/heap_buffer.h"
#include "platform/win32.h"

namespace zep {

// One coded picture; key tells a key frame. width and height: the picture size the codec reports
// after coding it, 0 when it reports none.
struct EncodedFrame {
    HeapBuffer data;
    std::uint32_t size = 0;
    bool key = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What an encoder fed through libswscale's default conversion of 32-bit pictures codes: the BT.601
// matrix at studio range. The pictures' primaries and transfer are those of computer pictures
// (sRGB), tagged as BT.709's, which share the primaries.
inline constexpr ColourDescription kStudioBt601FromRgb{
    .primaries = 1, .transfer = 1, .matrix = 6, .range = ColourDescription::Range::kLimited};

class VideoEncoder {
  public:
    virtual ~VideoEncoder() = default;

    // Prepares encoding pictures of format, stopping encoding that runs. S_OK, or "Video format
    // unsupported." when the codec refuses the format.
    virtual HRESULT Prepare(const VideoFormat& format) = 0;
    // Encodes one picture (size bytes, at least width x height x 4 of the prepared size, or of the
    // size the codec last reported). False when nothing was coded.
    virtual bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) = 0;
    // The extension the track's description takes from the first coded frame (the codec's own
    // configuration, when it puts one in front of its frames); empty when the format's stands.
    virtual std::vector<std::uint8_t> DescriptionExtension(const EncodedFrame& /*first*/) const {
        return {};
    }
    // The colour of the pictures the codec codes after the encoder converted the host's (the
    // matrix and range of its RGB to YUV conversion), which the track's description tags; nothing
    // when it codes RGB or when the encoder cannot tell. Known after Prepare.
    virtual std::optional<ColourDescription> FedColour() const { return std::nullopt; }
};

}  // namespace zep

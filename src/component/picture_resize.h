// The component's resizing of whole 32-bit pictures between the host's size and the movie's, by
// its resizing mode, for reading and for writing alike.
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"
#include "platform/win32.h"

namespace zep {

// A 32-bit picture over pixels whose rows are exactly width x 4 bytes (as the host's arrays and
// the decoders hold them, odd widths too).
media::FrameBuffer PackedPicture(std::uint8_t* pixels, std::int32_t width, std::int32_t height);

// Resizes the whole of source into the whole of destination: bilinear for resizing mode 1,
// nearest-neighbour otherwise. False when either has no pixels or no size.
bool ResizeWhole(media::FrameBuffer& destination, const media::FrameBuffer& source,
                 LONG resizingMode);

}  // namespace zep

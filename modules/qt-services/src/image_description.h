// Reading an image description handed to the services: its checked fields, its extension bytes,
// the codec configuration a decoder needs from them, and the colour table of an indexed picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qt_services_api.h"

namespace zep::qt {

struct DescriptionView {
    ImageDescription fields{};
    std::span<const std::uint8_t> extension;  // inside the handle's block
};

// The description held by handle when the handle is live and its block holds at least the 86
// fixed bytes and the size the description claims; otherwise nothing.
std::optional<DescriptionView> ReadDescription(ImageDescriptionHandle handle);

// The codec configuration (libavcodec's extradata) carried by the extension: the body of an
// "avcC", "hvcC", "av1C", "vpcC" or "glbl" atom, or the whole "SMI " atom of Sorenson Video 3.
// Empty when there is none.
std::vector<std::uint8_t> DecoderConfiguration(std::span<const std::uint8_t> extension);

// The 256-entry palette (0xAARRGGBB) of an indexed picture of this depth (1, 2, 4, 8, or 34, 36,
// 40 for grey): the colour table at the start of the extension when colorTableId is 0 and one is
// there, otherwise the system's default table for the depth. Nothing for other depths.
std::optional<std::array<std::uint32_t, 256>> IndexedPalette(
    int depth, std::int16_t colorTableId, std::span<const std::uint8_t> extension);

}  // namespace zep::qt

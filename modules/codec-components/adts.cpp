/*
 * Turns the first two bytes of an AAC configuration into three header fields, and later writes
 * those fields into a 7-byte header ahead of each access unit.
 */
#include "adts.h"

namespace zep::codecs {

bool ParseAudioSpecificConfig(const std::uint8_t* c, std::size_t size, AacStreamInfo& info) {
    if (!c || size < 2) return false;
    int objectType = c[0] >> 3;
    // The index straddles both bytes: 0x12 0x10 gives object type 2, index 4 and 2 channels.
    int index = ((c[0] & 0x07) << 1) | (c[1] >> 7);
    int channels = (c[1] >> 3) & 0x0F;
    // Types 1 to 4 become the 2-bit profile 0 to 3; on failure info is left as it was.
    if (objectType < 1 || objectType > 4 || index > 12 || channels > 7) return false;
    info.objectType = objectType;
    info.frequencyIndex = index;
    info.channelConfiguration = channels;
    return true;
}

void AppendAdtsFrame(std::vector<std::uint8_t>& out, const AacStreamInfo& info,
                     const std::uint8_t* accessUnit, std::size_t accessUnitBytes) {
    std::size_t length = accessUnitBytes + 7;
    int profile = info.objectType - 1;
    out.push_back(0xFF);
    out.push_back(0xF1);  // MPEG-4, layer 0, no CRC
    out.push_back(static_cast<std::uint8_t>((profile << 6) | (info.frequencyIndex << 2) |
                                            ((info.channelConfiguration >> 2) & 1)));
    // The 13-bit length includes the header: 200 bytes give 207, split here and below as 0, 25 and
    // 7.
    out.push_back(
        static_cast<std::uint8_t>(((info.channelConfiguration & 3) << 6) | ((length >> 11) & 3)));
    out.push_back(static_cast<std::uint8_t>((length >> 3) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F));  // buffer fullness 0x7FF
    out.push_back(0xFC);                                                   // one raw data block
    out.insert(out.end(), accessUnit, accessUnit + accessUnitBytes);
}

}  // namespace zep::codecs

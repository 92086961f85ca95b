// Serializing and parsing the little-endian wave-format record.
#include "container/wave_format.h"

#include "container/big_endian.h"

namespace zep {

void WaveFormat::AppendTo(std::vector<std::uint8_t>& out) const {
    std::uint8_t header[kHeaderSize];
    StoreLE16(header + 0, formatTag);
    StoreLE16(header + 2, channels);
    StoreLE32(header + 4, samplesPerSec);
    StoreLE32(header + 8, avgBytesPerSec);
    StoreLE16(header + 12, blockAlign);
    StoreLE16(header + 14, bitsPerSample);
    StoreLE16(header + 16, ExtraSize());
    out.insert(out.end(), header, header + kHeaderSize);
    // Writes exactly as many extra bytes as the size field at offset 16 announces, so Parse can
    // take the record back.
    out.insert(out.end(), extra.begin(), extra.begin() + ExtraSize());
}

std::vector<std::uint8_t> WaveFormat::Serialize() const {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + extra.size());
    AppendTo(out);
    return out;
}

bool WaveFormat::Parse(const std::uint8_t* bytes, std::size_t size) {
    if (size < kHeaderSize) return false;
    const std::uint16_t extraSize = LoadLE16(bytes + 16);
    // The header check above keeps this subtraction from wrapping. With 10 bytes after the header,
    // an extra size of 12 fails and one of 8 passes, leaving 2 bytes unread. Failure comes before
    // any field is assigned, so the object keeps its old values and CopyStoredWaveFormat can retry
    // with a reduced size.
    if (size - kHeaderSize < extraSize) return false;
    formatTag = LoadLE16(bytes + 0);
    channels = LoadLE16(bytes + 2);
    samplesPerSec = LoadLE32(bytes + 4);
    avgBytesPerSec = LoadLE32(bytes + 8);
    blockAlign = LoadLE16(bytes + 12);
    bitsPerSample = LoadLE16(bytes + 14);
    extra.assign(bytes + kHeaderSize, bytes + kHeaderSize + extraSize);
    return true;
}

}  // namespace zep

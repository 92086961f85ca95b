// Reference row kernels of the YUV conversions: per pixel table look-ups, additions and clamp-table
// look-ups, no multiplication; the depth is chosen once per row.
#include <cstdint>

#include "media/yuv_rows.h"
#include "media/yuv_tables.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

using namespace yuv;

// Writes one pixel from its three clamp-table positions (channel sum + kClampGuard).
template <int Depth, bool ClearFourth>
inline void WritePixel(std::uint8_t* out, int blue, int green, int red) {
    if constexpr (Depth == 16) {
        const unsigned b5 = kClamp5Table[blue], g5 = kClamp5Table[green], r5 = kClamp5Table[red];
        Store16(out, static_cast<std::uint16_t>((r5 << 10) | (g5 << 5) | b5));
    } else {
        out[0] = kClamp8Table[blue];
        out[1] = kClamp8Table[green];
        out[2] = kClamp8Table[red];
        if constexpr (Depth == 32 && ClearFourth) out[3] = 0;
    }
}

// A packed entry sum: each 10-bit field less its bias, moved to the clamp tables' zero.
template <int Depth>
inline void WritePackedSum(std::uint8_t* out, std::uint32_t sum) {
    WritePixel<Depth, false>(out, int(sum & 0x3FF) - kPackedBlueBias + kClampGuard,
                             int((sum >> 10) & 0x3FF) - kPackedGreenBias + kClampGuard,
                             int((sum >> 20) & 0x3FF) - kPackedRedBias + kClampGuard);
}

template <int Depth>
void Yuy2Row(std::uint8_t* out, const std::uint8_t* in, std::int32_t pairs, int uAt, int vAt) {
    constexpr int kBytes = Depth / 8;
    for (std::int32_t i = 0; i < pairs; ++i, in += 4, out += 2 * kBytes) {
        const std::uint32_t chroma = kPackedU[in[uAt]] + kPackedV[in[vAt]];
        WritePackedSum<Depth>(out, kPackedY[in[0]] + chroma);
        WritePackedSum<Depth>(out + kBytes, kPackedY[in[2]] + chroma);
    }
}

// A planar pixel: blue from the upper lanes of Y + U, red from the upper lanes of Y + V, green from
// the lower lanes of all three.
template <int Depth>
inline void WritePlanarPixel(std::uint8_t* out, std::uint32_t yEntry, std::uint32_t uEntry,
                             std::uint32_t vEntry) {
    constexpr int kZero = kClampGuard - kPlanarBias;
    const int blue = int((yEntry + uEntry) >> 16) + kZero;
    const int red = int((yEntry + vEntry) >> 16) + kZero;
    const int green = int((yEntry + uEntry + vEntry) & 0xFFFF) + kZero;
    WritePixel<Depth, true>(out, blue, green, red);
}

template <int Depth>
void Yuv420Rows(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* y0,
                const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                std::int32_t blocks) {
    constexpr int kBytes = Depth / 8;
    for (std::int32_t i = 0; i < blocks; ++i, out0 += 2 * kBytes, out1 += 2 * kBytes) {
        const std::uint32_t uEntry = kPlanarU[u[i]];
        const std::uint32_t vEntry = kPlanarV[v[i]];
        WritePlanarPixel<Depth>(out0, kPlanarY[y0[2 * i]], uEntry, vEntry);
        WritePlanarPixel<Depth>(out0 + kBytes, kPlanarY[y0[2 * i + 1]], uEntry, vEntry);
        WritePlanarPixel<Depth>(out1, kPlanarY[y1[2 * i]], uEntry, vEntry);
        WritePlanarPixel<Depth>(out1 + kBytes, kPlanarY[y1[2 * i + 1]], uEntry, vEntry);
    }
}

}  // namespace

void Yuy2RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                   std::int32_t depth, bool chromaSwapped) {
    const int uAt = chromaSwapped ? 3 : 1;
    const int vAt = chromaSwapped ? 1 : 3;
    switch (depth) {
        case 16:
            Yuy2Row<16>(destination, source, pairs, uAt, vAt);
            break;
        case 24:
            Yuy2Row<24>(destination, source, pairs, uAt, vAt);
            break;
        case 32:
            Yuy2Row<32>(destination, source, pairs, uAt, vAt);
            break;
        default:
            break;
    }
}

void Yuv420RowsScalar(std::uint8_t* destination0, std::uint8_t* destination1,
                      const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                      const std::uint8_t* v, std::int32_t blocks, std::int32_t depth) {
    switch (depth) {
        case 16:
            Yuv420Rows<16>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        case 24:
            Yuv420Rows<24>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        case 32:
            Yuv420Rows<32>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        default:
            break;
    }
}

}  // namespace zep::media

// The multiply-and-shift forms of the YUV terms that the vector row kernels compute instead of
// looking the terms up. Vector units have no 256-entry table look-up, so each term is the high half
// of one 16-bit multiplication, floor(a * m / 65536), of a lane prepared from the sample with one
// shift and one addition. The multipliers and addends are chosen so that this equals the term plus
// a constant for every one of the 256 sample values (checked below at compile time); the constants
// cancel in the channel sums (the Fix values), which the kernels then clamp with saturating packs,
// as the clamp tables do.
//
//   luma:    Yt + 19        = floor((256 y + 191) * 298 / 65536), unsigned
//   chroma:  term + J       = floor((((c - 128) << p) + e) * m / 65536), signed
#pragma once

#include "media/yuv_tables.h"

namespace zep::media::yuv_forms {

constexpr int kLumaMultiplier = 298;
constexpr int kLumaAddend = 191;
constexpr int LumaForm(int y) {
    return ((256 * y + kLumaAddend) * kLumaMultiplier) >> 16;
}

struct ChromaForm {
    int shift;       // p
    int addend;      // e
    int multiplier;  // m
    // The lane before the multiplication, from the raw sample c: (c << p) + e - (128 << p).
    constexpr int LaneAddend() const { return addend - (128 << shift); }
    constexpr int Of(int c) const { return ((((c - 128) << shift) + addend) * multiplier) >> 16; }
};

// Ub, Ug and Vg with p = 3 in both conversions; the packed conversion's Vr with p = 2 (half the
// p = 3 lane, exact since those lanes are multiples of 8), the planar one's with p = 3.
constexpr ChromaForm kUb{3, -31654, 16531};
constexpr ChromaForm kUg{3, 31745, -3203};
constexpr ChromaForm kVgPacked{3, 31720, -6660};
constexpr ChromaForm kVgPlanar = kVgPacked;
constexpr ChromaForm kVrPacked{2, -32169, 26149};
constexpr ChromaForm kVrPlanar{3, -31392, 13074};

// The constant by which a form exceeds its term, or a marker when it differs between samples.
template <typename Term, typename Form>
constexpr int Excess(Term term, Form form) {
    const int excess = form(0) - term(0);
    for (int c = 0; c < 256; ++c) {
        if (form(c) - term(c) != excess) return -1000000;
        const int lane = (c << 8) + kLumaAddend;  // also keep every prepared lane within 16 bits
        if (lane > 65535) return -1000000;
    }
    return excess;
}

template <ChromaForm F>
constexpr int FormOf(int c) {
    return F.Of(c);
}

constexpr int kLumaExcess = Excess(yuv::Yt, LumaForm);
constexpr int kUbExcess = Excess(yuv::Ub, FormOf<kUb>);
constexpr int kUgExcess = Excess(yuv::Ug, FormOf<kUg>);
constexpr int kVgExcess = Excess(yuv::Vg, FormOf<kVgPacked>);
constexpr int kVrPackedExcess = Excess(yuv::Vr, FormOf<kVrPacked>);
constexpr int kVrPlanarExcess = Excess(yuv::Vr420, FormOf<kVrPlanar>);
static_assert(kLumaExcess == 19);
static_assert(kUbExcess > -1000000 && kUgExcess > -1000000 && kVgExcess > -1000000 &&
              kVrPackedExcess > -1000000 && kVrPlanarExcess > -1000000);

constexpr bool LanesFit(ChromaForm f) {
    for (int c = 0; c < 256; ++c) {
        const int lane = ((c - 128) << f.shift) + f.addend;
        if (lane < -32768 || lane > 32767) return false;
    }
    return f.multiplier >= -32768 && f.multiplier <= 32767;
}
static_assert(LanesFit(kUb) && LanesFit(kUg) && LanesFit(kVgPacked) && LanesFit(kVrPacked) &&
              LanesFit(kVrPlanar));

// The YUY2 kernels from SSSE3 up prepare their chroma lanes straight from the raw pairs with one
// unsigned-by-signed byte multiply-add (pmaddubsw): the sample c times a small scale s in its
// 16-bit lane, then one addition and the high half of one signed multiplication:
//
//   term + X = floor((s c + e) * m / 65536)
//
// Each form is exact for all 256 samples, and its excess X is chosen so that the luma lane's
// excess cancels without a further addition: X = -19 for Ub and Vr, and -19 for Ug and Vg
// together. Ub and Ug share the U byte but not its scale, nor Vr and Vg the V byte's, so the
// kernels take one multiply-add for blue and red and one for green.
struct ByteForm {
    int scale;       // s, a signed byte
    int addend;      // e
    int multiplier;  // m
    constexpr int Of(int c) const { return ((scale * c + addend) * multiplier) >> 16; }
};

constexpr ByteForm kUbByte{6, -823, 22042};
constexpr ByteForm kVrByte{95, -13261, 1101};
constexpr ByteForm kUgByte{1, -206, -25626};
constexpr ByteForm kVgByte{3, -205, -17758};

template <ByteForm F>
constexpr int ByteFormOf(int c) {
    return F.Of(c);
}

// The byte product cannot saturate, and the lane and the multiplier fit in 16 signed bits.
constexpr bool ByteLanesFit(ByteForm f) {
    if (f.scale < 0 || f.scale > 127 || f.multiplier < -32768 || f.multiplier > 32767) return false;
    for (int c = 0; c < 256; ++c) {
        const int lane = f.scale * c + f.addend;
        if (lane < -32768 || lane > 32767) return false;
    }
    return true;
}
static_assert(ByteLanesFit(kUbByte) && ByteLanesFit(kVrByte) && ByteLanesFit(kUgByte) &&
              ByteLanesFit(kVgByte));

constexpr int kUbByteExcess = Excess(yuv::Ub, ByteFormOf<kUbByte>);
constexpr int kVrByteExcess = Excess(yuv::Vr, ByteFormOf<kVrByte>);
constexpr int kUgByteExcess = Excess(yuv::Ug, ByteFormOf<kUgByte>);
constexpr int kVgByteExcess = Excess(yuv::Vg, ByteFormOf<kVgByte>);
static_assert(kUgByteExcess > -1000000 && kVgByteExcess > -1000000);
static_assert(kUbByteExcess == -kLumaExcess && kVrByteExcess == -kLumaExcess &&
              kUgByteExcess + kVgByteExcess == -kLumaExcess);

// What each channel's chroma part must add so that the sum with the luma lane is the channel.
constexpr int kBlueFix = -kLumaExcess - kUbExcess;
constexpr int kGreenFix = -kLumaExcess - kUgExcess - kVgExcess;
constexpr int kRedFixPlanar = -kLumaExcess - kVrPlanarExcess;
constexpr int kRedFixPacked = -kLumaExcess - kVrPackedExcess;

}  // namespace zep::media::yuv_forms

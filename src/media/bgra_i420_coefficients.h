// The integer BT.601 limited-range coefficients of the BGRA to I420 conversion, in units of 2^-15,
// shared by the scalar reference and the vector kernels so that they compute the same sums. Each
// is round(K * 219 / 255 * 2^15) for luma and round(K * 224 / 255 * 2^15) for chroma; the chroma
// rows sum to 0, so that grey stays at chroma 128.
#pragma once

namespace zep::media::bgra_i420 {

constexpr int kShift = 15;
constexpr int kYb = 3208, kYg = 16519, kYr = 8414;
constexpr int kUb = 14392, kUg = -9535, kUr = -4857;
constexpr int kVb = -2340, kVg = -12052, kVr = 14392;
static_assert(kUb + kUg + kUr == 0 && kVb + kVg + kVr == 0);

// Luma: (kYb b + kYg g + kYr r + kLumaBias) >> kShift, rounded, offset 16.
constexpr int kLumaBias = (16 << kShift) + (1 << (kShift - 1));
// Chroma of a 2 x 2 block from its four-pixel channel sums: (sum terms + kChromaBias) >>
// (kShift + 2), rounded, offset 128.
constexpr int kChromaBias = (128 << (kShift + 2)) + (1 << (kShift + 1));

}  // namespace zep::media::bgra_i420

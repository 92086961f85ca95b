// Integer helpers for totals computed from file values: they saturate instead of wrapping and treat
// a zero divisor as "no result" (0), so no table of a file can overflow or divide by zero.
#pragma once

#include <cstdint>
#include <limits>

namespace zep {

inline constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > kU64Max - b ? kU64Max : a + b;
}

inline std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kU64Max / b ? kU64Max : a * b;
}

// a × b ÷ c, truncating, without an intermediate overflow; 0 when c is 0, the largest value when
// the result does not fit 64 bits. Exact whenever a × b fits 64 bits or b and c fit 32 bits.
inline std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (c == 0) return 0;
    std::uint64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product / c;
    const std::uint64_t whole = a / c;
    const std::uint64_t rest = a % c;  // rest × b ÷ c is below b, so it fits
    std::uint64_t restPart = 0;
    if (__builtin_mul_overflow(rest, b, &product))
        restPart =
            static_cast<std::uint64_t>(static_cast<long double>(rest) *
                                       static_cast<long double>(b) / static_cast<long double>(c));
    else
        restPart = product / c;
    return SaturatingAdd(SaturatingMul(whole, b), restPart);
}

inline std::uint32_t ClampToU32(std::uint64_t v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace zep

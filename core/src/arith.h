// Integer helpers for times and token counts: floor division and saturating arithmetic.
#pragma once

#include <cstdint>
#include <limits>

namespace ambrel {

// Division rounding toward negative infinity, so minutes and buckets of times before 1970 are
// the ones that contain them (C++'s `/` rounds toward zero). `d` must be positive.
constexpr std::int64_t floor_div(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Token counts may reach 2^64 - 1: their sums stop at the largest value instead of wrapping.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Differences of Unix times, clamped to the signed 64-bit range.
constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t diff = 0;
    if (!__builtin_sub_overflow(a, b, &diff)) return diff;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace ambrel

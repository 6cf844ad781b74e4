// Where the program's one window shows: hidden, as the island or as the messenger window.
#pragma once

#include <cstdint>
#include <mutex>

namespace ambrel {

inline constexpr std::uint8_t kWhereHidden = 0;
inline constexpr std::uint8_t kWhereMessenger = 1;
inline constexpr std::uint8_t kWhereIsland = 2;
inline constexpr std::uint8_t kWhereUnwritten = 255;

// 255 until the first write, read as hidden.
struct Where {
    std::mutex mutex;
    std::uint8_t value = kWhereUnwritten;
};

}  // namespace ambrel

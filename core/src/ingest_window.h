// Positioned reads of a transcript that the tail reader and the catch-up search share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace ambrel {

// Up to `size` bytes from `position`: fewer at the end of the file, as many as were read before an error.
std::string read_window(platform::ReadableFile& file, std::uint64_t position, std::size_t size);

// The min(n, offset) bytes just before `offset`; none when they cannot all be read.
std::optional<std::string> read_tail_bytes(platform::ReadableFile& file, std::uint64_t offset, std::size_t n);

}  // namespace ambrel

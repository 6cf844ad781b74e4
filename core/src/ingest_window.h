// Positioned reads of a transcript that the tail reader and the catch-up search share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace ambrel {

// Bytes read from a file, in memory that was not cleared first.
class WindowBytes {
public:
    WindowBytes(std::unique_ptr<char[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Up to `size` bytes from `position`: fewer at the end of the file, as many as were read before an error.
WindowBytes read_window(platform::ReadableFile& file, std::uint64_t position, std::size_t size);

// The min(n, offset) bytes just before `offset`; none when they cannot all be read.
std::optional<std::string> read_tail_bytes(platform::ReadableFile& file, std::uint64_t offset, std::size_t n);

}  // namespace ambrel

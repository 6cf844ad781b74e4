// Positioned reads of a transcript that the tail reader and the catch-up search share.
#include "ingest_window.h"

#include <algorithm>

namespace ambrel {

WindowBytes read_window(platform::ReadableFile& file, std::uint64_t position, std::size_t size) {
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    const std::size_t got = file.read_at(position, std::span<char>(bytes.get(), size));
    return WindowBytes(std::move(bytes), got);
}

std::optional<std::string> read_tail_bytes(platform::ReadableFile& file, std::uint64_t offset, std::size_t n) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n, offset));
    const WindowBytes bytes = read_window(file, offset - count, count);
    if (bytes.view().size() != count) return std::nullopt;
    return std::string(bytes.view());
}

}  // namespace ambrel

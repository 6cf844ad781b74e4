// Positioned reads of a transcript that the tail reader and the catch-up search share.
#include "ingest_window.h"

#include <algorithm>

namespace ambrel {

std::string read_window(platform::ReadableFile& file, std::uint64_t position, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(file.read_at(position, bytes));
  return bytes;
}

std::optional<std::string> read_tail_bytes(platform::ReadableFile& file, std::uint64_t offset, std::size_t n) {
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n, offset));
  std::string bytes = read_window(file, offset - count, count);
  if (bytes.size() != count) return std::nullopt;
  return bytes;
}

}  // namespace ambrel

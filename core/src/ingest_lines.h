// Splitting the bytes of one read into complete transcript lines, carrying an incomplete last line to the next
// read and giving up lines that grow past the line limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel {

inline constexpr std::size_t kLineLimitBytes = 33'554'432;  // 32 MiB
// A session's incomplete line keeps at most this much memory once it is complete.
inline constexpr std::size_t kKeptLineCapacity = 1 << 20;

// Calls `on_line` for each complete line that `bytes` finishes, in order, without its line feed. `partial_line`
// holds the incomplete line before `bytes` and afterwards the one after them; `skip_to_newline` says the bytes
// up to the next line feed belong to a line that was given up. Empty lines and lines longer than the limit are
// dropped. Lines are not checked for UTF-8 here: the line parsers reject any text that is not valid UTF-8.
template <typename OnLine>
void take_lines(std::string_view bytes, std::string& partial_line, bool& skip_to_newline, OnLine&& on_line) {
    auto emit = [&](std::string_view line) {
        if (line.empty() || line.size() > kLineLimitBytes) return;
        on_line(line);
    };

    const std::size_t first_feed = bytes.find('\n');
    if (first_feed == std::string_view::npos) {
        if (skip_to_newline || partial_line.size() + bytes.size() > kLineLimitBytes) {
            std::string().swap(partial_line);
            skip_to_newline = true;
            return;
        }
        partial_line.append(bytes);
        return;
    }

    // The first line continues what was pending before these bytes; it is the rest of a given-up line when
    // skipping. Only this line is copied: the others are read where they lie.
    if (!skip_to_newline) {
        if (partial_line.empty()) {
            emit(bytes.substr(0, first_feed));
        } else if (partial_line.size() + first_feed <= kLineLimitBytes) {
            partial_line.append(bytes.substr(0, first_feed));
            emit(partial_line);
        }
    }
    skip_to_newline = false;
    // A long line's buffer is not kept for the session's later short ones.
    if (partial_line.capacity() > kKeptLineCapacity) {
        std::string().swap(partial_line);
    } else {
        partial_line.clear();
    }

    std::size_t start = first_feed + 1;
    for (std::size_t feed; (feed = bytes.find('\n', start)) != std::string_view::npos; start = feed + 1) {
        emit(bytes.substr(start, feed - start));
    }

    const std::string_view rest = bytes.substr(start);
    if (rest.size() > kLineLimitBytes) {
        skip_to_newline = true;
    } else {
        partial_line.assign(rest);
    }
}

}  // namespace ambrel

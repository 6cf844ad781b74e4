// Test helper: bytes as readable ASCII for test names (other bytes as \xNN).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ambrel {

inline std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace ambrel

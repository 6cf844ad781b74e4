// The launch message: length-prefixed texts.
#include "host/launch.h"

namespace ambrel::host {

namespace {

// Writes the low 32 bits, lowest byte first, whatever the machine's own order: 258 becomes the
// bytes 2, 1, 0, 0.
void put_u32(std::string& out, std::size_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

bool get_u32(std::string_view& in, std::size_t& value) {
    if (in.size() < 4) return false;
    value = 0;
    // Through unsigned char first: where char is signed, a byte such as 0xff would otherwise widen
    // to a negative number and set all the higher bits.
    for (int i = 0; i < 4; ++i) value |= std::size_t(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

bool get_text(std::string_view& in, std::string& text) {
    std::size_t size;
    if (!get_u32(in, size) || size > in.size()) return false;
    text = std::string(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

}  // namespace

std::string encode_launch(const Launch& launch) {
    std::string out;
    // Arguments "a" and "bc" with the folder "/" take 4 + 5 + 6 + 5 = 20 bytes.
    put_u32(out, launch.arguments.size());
    for (const auto& argument : launch.arguments) {
        put_u32(out, argument.size());
        out += argument;
    }
    put_u32(out, launch.working_dir.size());
    return out + launch.working_dir;
}

std::optional<Launch> decode_launch(std::string_view bytes) {
    if (bytes.size() > kMaxLaunchMessage) return std::nullopt;
    Launch launch;
    std::size_t count;
    // Bounded before the resize, so a corrupt count cannot ask for a huge allocation.
    if (!get_u32(bytes, count) || count > kMaxLaunchArguments) return std::nullopt;
    launch.arguments.resize(count);
    for (auto& argument : launch.arguments) {
        if (!get_text(bytes, argument)) return std::nullopt;
    }
    // Leftover bytes make the whole message invalid.
    if (!get_text(bytes, launch.working_dir) || !bytes.empty()) return std::nullopt;
    return launch;
}

}  // namespace ambrel::host

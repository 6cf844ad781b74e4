// A snapshot as the probe prints it.
#include "probe/snapshot_json.h"

#include <optional>

#include "json_text.h"

namespace ambrel::probe {
namespace {

// Builds the JSON text by appending to one string in a fixed field order, without spaces or a line
// end, which the caller adds. Text passes through append_json_string for quoting and escaping;
// numbers are written as they are. Optional fields keep their key and get null when absent, so
// each line has the same keys.
void append_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out += "null";
    }
}

template <typename Number>
void append_number(std::string& out, const std::optional<Number>& number) {
    out += number ? std::to_string(*number) : "null";
}

}  // namespace

std::string snapshot_json(const ActivitySnapshot& snapshot) {
    std::string out = "{\"last_activity\":";
    append_number(out, snapshot.last_activity);
    out += ",\"buckets\":[";
    for (std::size_t i = 0; i < snapshot.buckets.size(); ++i) {
        // The comma goes before every pair but the first: buckets 7 and 8 with 120 and 30 tokens
        // give [[7,120],[8,30]], and no buckets give [].
        if (i > 0) out += ',';
        out +=
            '[' + std::to_string(snapshot.buckets[i].bucket) + ',' + std::to_string(snapshot.buckets[i].tokens) + ']';
    }
    out += "],\"model\":";
    append_text(out, snapshot.model);
    out += ",\"surface\":";
    append_text(out, snapshot.surface);
    out += ",\"counted_tokens\":" + std::to_string(snapshot.counted_tokens);
    out += ",\"total_tokens\":" + std::to_string(snapshot.total_tokens);
    out += ",\"out_per_min\":" + std::to_string(snapshot.out_per_min);
    out += ",\"counted_sessions\":" + std::to_string(snapshot.counted_sessions);
    out += ",\"sessions\":" + std::to_string(snapshot.sessions);
    out += ",\"state\":" + std::to_string(snapshot.state);
    out += ",\"tool\":";
    std::optional<unsigned> tool;
    // Written as its number, since std::to_string needs an arithmetic type.
    if (snapshot.tool) tool = static_cast<unsigned>(*snapshot.tool);
    append_number(out, tool);
    out += '}';
    return out;
}

}  // namespace ambrel::probe

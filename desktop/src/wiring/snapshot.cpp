// The tracker snapshot in the page's form, and its one JSON text.
#include "wiring/snapshot.h"

#include "agent_kind.h"
#include "json_text.h"

namespace ambrel {

namespace {

// A tracker snapshot is turned into the page's form and then into JSON. `make_snapshot` replaces
// the numeric state and the tool by names and adds the caller's away flag; `write_snapshot_json`
// writes the result. The command's reply and the snapshot event both use this pair, so the page
// sees one shape.
constexpr std::chrono::milliseconds kAwayAfter{600'000};

void append_optional_string(std::string& out, const std::optional<std::string_view>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out.append("null");
    }
}

}  // namespace

bool user_is_away(std::optional<std::chrono::milliseconds> since_last_input) {
    // The limit itself counts: 600'000 ms is away, 599'999 ms is not.
    return since_last_input && *since_last_input >= kAwayAfter;
}

std::string_view state_name(std::uint8_t level) {
    switch (level) {
        case kIdle: return "idle";
        case kBurning: return "burning";
        // Any level other than idle and burning reads as offline.
        default: return "offline";
    }
}

std::string_view state_display_name(std::uint8_t level) {
    switch (level) {
        case kIdle: return "Idle";
        case kBurning: return "Burning";
        default: return "Offline";
    }
}

TrackerSnapshot make_snapshot(const ActivitySnapshot& snapshot, bool away) {
    TrackerSnapshot page;
    page.state = state_name(snapshot.state);
    page.out_per_min = snapshot.out_per_min;
    if (snapshot.tool) {
        // A kind outside these three leaves `tool` empty, which becomes null in the JSON.
        switch (*snapshot.tool) {
            case AgentKind::ClaudeCode:
            case AgentKind::Cowork:
            case AgentKind::Codex: page.tool = tool_name(*snapshot.tool); break;
        }
    }
    page.model = snapshot.model;
    page.surface = snapshot.surface;
    page.buckets = snapshot.buckets;
    page.away = away;
    return page;
}

void write_snapshot_json(const TrackerSnapshot& snapshot, std::string& out) {
    // `out` is appended to, not cleared, so text the caller already put there stays in front.
    out.append("{\"state\":");
    append_json_string(out, snapshot.state);
    out.append(",\"outPerMin\":");
    out.append(std::to_string(snapshot.out_per_min));
    out.append(",\"tool\":");
    append_optional_string(out, snapshot.tool);
    out.append(",\"model\":");
    append_optional_string(out, snapshot.model);
    out.append(",\"surface\":");
    append_optional_string(out, snapshot.surface);
    out.append(",\"buckets\":[");
    // Buckets 7 and 8 with 120 and 0 tokens give [[7,120],[8,0]]; no buckets give [].
    for (std::size_t i = 0; i < snapshot.buckets.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.push_back('[');
        out.append(std::to_string(snapshot.buckets[i].bucket));
        out.push_back(',');
        out.append(std::to_string(snapshot.buckets[i].tokens));
        out.push_back(']');
    }
    out.append("],\"away\":");
    out.append(snapshot.away ? "true" : "false");
    out.push_back('}');
}

}  // namespace ambrel

// The probe's command line: the tracker's options and the probe's own switches, with clear errors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tracker_options.h"

namespace ambrel::probe {

struct ProbeFlags {
    TrackerOptions options{};
    bool once = false;                            // print the snapshot after one whole cycle and exit
    std::optional<std::int64_t> now_ms{};         // the wall clock starts here and runs on
    std::optional<std::int64_t> last_input_ms{};  // the last keyboard or mouse input happened at this wall time
};

struct HelpRequested {};

// A message for the user, without the program's name.
struct FlagError {
    std::string message;
};

using ParsedFlags = std::variant<ProbeFlags, HelpRequested, FlagError>;

// Reads the arguments after the program's name. Flags take their value as the next argument or after "="; a
// next argument that begins with "--" is refused as a value (a forgotten one), so such a value needs the "=".
ParsedFlags parse_probe_flags(std::span<const std::string_view> arguments);

// The usage text printed for --help.
std::string_view probe_usage();

}  // namespace ambrel::probe

// The probe's command line.
#include "probe/probe_flags.h"

#include <charconv>
#include <set>

namespace ambrel::probe {
namespace {

// Parses the arguments in one pass from left to right, looking each name up in a table that says
// whether it takes a value, then storing the value through a switch. The first problem ends the
// parse with a message, so a caller gets complete flags, a help request or one error, not a
// partial result. A new flag needs an entry in the enum, the table, the switch and this text.
constexpr std::string_view kUsage =
    "Usage: ambrel-tracker-probe [flags]\n"
    "Runs the agent-activity tracker and prints every published snapshot as one JSON line.\n"
    "\n"
    "  --home PATH                the home folder holding .claude, .config/claude and .codex\n"
    "  --claude-config-dirs LIST  extra Claude configuration folders, separated by \",\"\n"
    "  --codex-home PATH          the Codex home folder (default: HOME/.codex)\n"
    "  --cowork-dir PATH          the folder of cowork transcripts\n"
    "  --data-dir PATH            the folder of the evidence file keyboard-minutes.json\n"
    "  --sample-input             sample keyboard and mouse input and count score tokens only near it\n"
    "  --once                     print the snapshot after one whole cycle and exit\n"
    "  --now MS                   start the wall clock at Unix milliseconds MS\n"
    "  --last-input MS            take Unix milliseconds MS as the time of the last input\n"
    "  --help                     print this text\n"
    "\n"
    "A flag's value follows it or an \"=\"; a value that begins with \"--\" needs the \"=\" (--home=--odd).\n";

enum class Flag {
    home,
    claude_config_dirs,
    codex_home,
    cowork_dir,
    data_dir,
    sample_input,
    once,
    now,
    last_input,
    help
};

struct FlagSpec {
    std::string_view name;
    Flag flag;
    bool takes_value;
};

constexpr FlagSpec kFlags[] = {
    {"--home", Flag::home, true},
    {"--claude-config-dirs", Flag::claude_config_dirs, true},
    {"--codex-home", Flag::codex_home, true},
    {"--cowork-dir", Flag::cowork_dir, true},
    {"--data-dir", Flag::data_dir, true},
    {"--sample-input", Flag::sample_input, false},
    {"--once", Flag::once, false},
    {"--now", Flag::now, true},
    {"--last-input", Flag::last_input, true},
    {"--help", Flag::help, false},
};

// Linear search by exact name, so abbreviations are not accepted. The result points into the
// static table and stays valid; null means unknown. Since "-h" is replaced before the search, it
// shares the entry of "--help".
const FlagSpec* find_flag(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const FlagSpec& known : kFlags) {
        if (known.name == name) return &known;
    }
    return nullptr;
}

std::optional<std::int64_t> parse_ms(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so the end is compared too: "12x"
    // parses as 12 but leaves "x" and is refused. A leading "+" or space is refused as well, as is
    // a number beyond 64 bits. "-5" passes here and is turned down by the caller with its own
    // message.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

ParsedFlags parse_probe_flags(std::span<const std::string_view> arguments) {
    ProbeFlags flags;
    std::set<Flag> seen;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with("-")) return FlagError{"unexpected argument '" + std::string(argument) + "'"};
        const std::size_t equals = argument.find('=');
        // Only the first "=" splits, so "--home=a=b" gives the name "--home" and the value "a=b".
        // Without "=", the position is npos and substr takes the whole argument.
        const std::string_view name = argument.substr(0, equals);
        const FlagSpec* known = find_flag(name);
        if (known == nullptr) return FlagError{"unknown flag '" + std::string(name) + "'"};
        // insert reports false for a flag already in the set, so a repeated flag is an error
        // rather than the last one winning.
        if (!seen.insert(known->flag).second) return FlagError{"flag '" + std::string(known->name) + "' given twice"};

        std::string_view value;
        if (!known->takes_value) {
            // Even "--once=" with nothing after it is refused.
            if (equals != std::string_view::npos)
                return FlagError{"flag '" + std::string(known->name) + "' takes no value"};
        } else if (equals != std::string_view::npos) {
            // May be empty: "--home=" stores an empty path, while "--now=" fails later in
            // parse_ms.
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Advancing i consumes the value, so the loop doesn't read it again as a flag. A
            // single dash is let through: "--now -5" gets as far as the check for negative times.
            value = arguments[++i];
            // Most likely a forgotten value: "--codex-home --once" must not make "--once" the folder.
            if (value.starts_with("--")) {
                return FlagError{"flag '" + std::string(known->name) + "' needs a value, not '" + std::string(value) +
                                 "' (write '" + std::string(known->name) + "=" + std::string(value) +
                                 "' if that is the value)"};
            }
        } else {
            return FlagError{"flag '" + std::string(known->name) + "' needs a value"};
        }

        switch (known->flag) {
            case Flag::home: flags.options.home = value; break;
            case Flag::claude_config_dirs: flags.options.claude_config_dirs = std::string(value); break;
            case Flag::codex_home: flags.options.codex_home = value; break;
            case Flag::cowork_dir: flags.options.cowork_dir = value; break;
            case Flag::data_dir: flags.options.data_dir = value; break;
            case Flag::sample_input: flags.options.sample_input = true; break;
            case Flag::once: flags.once = true; break;
            // Returns at once, dropping what was read so far. Arguments after it are not checked,
            // but a mistake before it is still reported instead of the help.
            case Flag::help: return HelpRequested{};
            case Flag::now:
            case Flag::last_input: {
                const auto ms = parse_ms(value);
                if (!ms) {
                    return FlagError{"flag '" + std::string(known->name) + "' needs whole Unix milliseconds, not '" +
                                     std::string(value) + "'"};
                }
                if (*ms < 0) {
                    return FlagError{"flag '" + std::string(known->name) + "' needs a time from 1970 on, not '" +
                                     std::string(value) + "'"};
                }
                (known->flag == Flag::now ? flags.now_ms : flags.last_input_ms) = *ms;
                break;
            }
        }
    }
    return flags;
}

std::string_view probe_usage() { return kUsage; }

}  // namespace ambrel::probe

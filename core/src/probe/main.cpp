// ambrel-tracker-probe: runs a real tracker on this machine and prints each published snapshot as a JSON line.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/stop_signals.h"
#include "probe/probe_flags.h"
#include "probe/probe_services.h"
#include "probe/snapshot_json.h"
#include "probe/start_notices.h"
#include "tracker.h"
#include "tracker_loop.h"

namespace {

// Turns the command line into either a message or a tracker run, and the outcome into an exit
// code: 0 for success or help, 1 when the run fails, 2 for bad flags. Snapshots and the usage text
// go to stdout, notices and errors to stderr, so piped output stays parseable. A run either prints
// a single snapshot or publishes through the print callback until a stop signal comes.
constexpr std::string_view kProgram = "ambrel-tracker-probe";

void print(const ambrel::ActivitySnapshot& snapshot) {
    const std::string line = ambrel::probe::snapshot_json(snapshot) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed per snapshot, since stdout to a pipe or file is otherwise buffered and a reader
    // would get lines late.
    std::fflush(stdout);
}

int run(const ambrel::probe::ProbeFlags& flags) {
    auto services = ambrel::probe::probe_services(flags.now_ms, flags.last_input_ms);
    // Must come before either branch below, because both move the services away.
    for (const std::string& notice : ambrel::probe::start_notices(flags, *services.files, *services.input)) {
        std::fprintf(stderr, "%s: %s\n", kProgram.data(), notice.c_str());
    }

    if (flags.once) {
        try {
            print(ambrel::run_one_cycle(flags.options, std::move(services)));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
            return 1;
        }
        return 0;
    }

    // Before the tracker's threads start, so that they inherit the blocked signals and only the wait takes them.
    ambrel::platform::StopSignals stop_signals;
    auto tracker = ambrel::tracker_new(flags.options, print, std::move(services));
    try {
        ambrel::tracker_start(*tracker);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
        return 1;
    }
    stop_signals.wait();
    ambrel::tracker_stop(*tracker);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An argc of 0 gives an empty range instead of a start beyond the end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = ambrel::probe::parse_probe_flags(arguments);
    if (const auto* error = std::get_if<ambrel::probe::FlagError>(&parsed)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram.data(), error->message.c_str(), kProgram.data());
        return 2;
    }
    if (std::holds_alternative<ambrel::probe::HelpRequested>(parsed)) {
        std::fwrite(ambrel::probe::probe_usage().data(), 1, ambrel::probe::probe_usage().size(), stdout);
        return 0;
    }
    return run(std::get<ambrel::probe::ProbeFlags>(parsed));
}

// ambrel-tracker-probe: runs a real tracker on this machine and prints each published snapshot as a JSON line.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "probe/probe_flags.h"
#include "probe/probe_services.h"
#include "probe/snapshot_json.h"
#include "tracker.h"

namespace {

constexpr std::string_view kProgram = "ambrel-tracker-probe";

int run(const ambrel::probe::ProbeFlags& flags) {
  // Only this thread takes the signals: they are blocked before any thread starts, so every thread inherits that.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);  // the first snapshot is out, with --once
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const pthread_t main_thread = pthread_self();
  std::atomic<bool> printed{false};
  auto print = [&](const ambrel::ActivitySnapshot& snapshot) {
    if (flags.once && printed.exchange(true)) return;
    const std::string line = ambrel::probe::snapshot_json(snapshot) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (flags.once) pthread_kill(main_thread, SIGUSR1);
  };

  auto tracker =
      ambrel::tracker_new(flags.options, print, ambrel::probe::probe_services(flags.now_ms, flags.last_input_ms));
  try {
    ambrel::tracker_start(*tracker);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
    return 1;
  }
  int signal = 0;
  sigwait(&signals, &signal);
  ambrel::tracker_stop(*tracker);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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

// The probe's notices at its start.
#include "probe/start_notices.h"

namespace ambrel::probe {

// Collects warnings about a setup that can run but may find less than expected; nothing here stops
// the start. An empty home path is not checked.
std::vector<std::string> start_notices(const ProbeFlags& flags, platform::FileSystem& files,
                                       platform::InputMonitor& input) {
    std::vector<std::string> notices;
    const auto& home = flags.options.home;
    if (!home.empty()) {
        const auto metadata = files.metadata(home);
        if (!metadata) {
            notices.push_back("the home folder '" + home.string() +
                              "' does not exist; the agents' folders under it are looked for as they appear");
        } else if (!metadata->is_folder()) {
            notices.push_back("the home folder '" + home.string() + "' is not a folder");
        }
    }
    // The order matters: input is queried only when sampling was asked for and no fixed last input
    // was given, so other runs don't touch the input monitor here.
    if (flags.options.sample_input && !flags.last_input_ms && !input.time_since_last_input()) {
        notices.push_back("no display to sample keyboard and mouse input from; presence comes from prompts only");
    }
    return notices;
}

}  // namespace ambrel::probe

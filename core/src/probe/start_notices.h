// What the probe tells the user on standard error before it runs: a home folder that is not there, no display.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/input_monitor.h"
#include "probe/probe_flags.h"

namespace ambrel::probe {

// The lines to print, without the program's name. `input` is asked once when input is sampled from the
// display (--sample-input without --last-input); the run goes on whatever they say.
std::vector<std::string> start_notices(const ProbeFlags& flags, platform::FileSystem& files,
                                       platform::InputMonitor& input);

}  // namespace ambrel::probe

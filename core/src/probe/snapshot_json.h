// A snapshot as the probe prints it: one compact JSON object holding every field.
#pragma once

#include <string>

#include "engine.h"

namespace ambrel::probe {

// {"last_activity":…,"buckets":[[bucket,tokens],…],"model":…,"surface":…,"counted_tokens":…,"total_tokens":…,
// "out_per_min":…,"counted_sessions":…,"sessions":…,"state":…,"tool":…}; absent values are null.
std::string snapshot_json(const ActivitySnapshot& snapshot);

}  // namespace ambrel::probe

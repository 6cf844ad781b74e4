// The web client's built files as compiled into this program.
#pragma once

#include "embedded_table.h"

namespace ambrel::manifest {

// Generated at build time from the web client's build output, with the page API scripts and the hashes
// of the injected scripts.
const EmbeddedTable& web_files();

}  // namespace ambrel::manifest

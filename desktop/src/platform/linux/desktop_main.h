// The program's start on the Linux host, over a table of embedded web files.
#pragma once

#include "embedded_table.h"

namespace ambrel::platform::linux_host {

// Builds the application context over `files`, runs the program and ends the process with its exit code.
[[noreturn]] void desktop_main(int argc, char** argv, const manifest::EmbeddedTable& files);

}  // namespace ambrel::platform::linux_host

// The host with its test page in place of the web client: the same program over another table of files.
#include "platform/linux/desktop_main.h"

namespace ambrel::manifest {
const EmbeddedTable& fixture_files();
}

int main(int argc, char** argv) {
    return ambrel::platform::linux_host::desktop_main(argc, argv, ambrel::manifest::fixture_files());
}

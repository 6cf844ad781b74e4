// The program over another table of files in place of the web client (AMBREL_FIXTURE_TABLE names its function).
#include "platform/linux/desktop_main.h"

namespace ambrel::manifest {
const EmbeddedTable& AMBREL_FIXTURE_TABLE();
}

int main(int argc, char** argv) {
    ambrel::platform::linux_host::desktop_main(argc, argv, ambrel::manifest::AMBREL_FIXTURE_TABLE());
}

// ambrel-desktop: the tracker, the shell and the web client in one program on the Linux host.
#include "platform/linux/desktop_main.h"
#include "web_files.h"

int main(int argc, char** argv) {
    ambrel::platform::linux_host::desktop_main(argc, argv, ambrel::manifest::web_files());
}

// Click to paint on an X display: presses and releases the first button at a point through XTest and times until
// the screen's pixels around the point change, as often as asked, one click every 600 ms; prints the milliseconds
// as one JSON line (-1 for a click that changed nothing within 5 s). Usage: click_to_paint X Y CLICKS [SIZE]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The region's pixels as bytes.
std::vector<char> grab(Display* display, Window root, int x, int y, int size) {
    XImage* image = XGetImage(display, root, x - size / 2, y - size / 2, size, size, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * size);
    XDestroyImage(image);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: click_to_paint X Y CLICKS [SIZE]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), clicks = std::atoi(argv[3]);
    const int size = argc > 4 ? std::atoi(argv[4]) : 24;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "click_to_paint: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // hover effects settle

    std::string line = "[";
    for (int click = 0; click < clicks; ++click) {
        const auto before = grab(display, root, x, y, size);
        const auto start = Clock::now();
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        double ms = -1;
        while (Clock::now() - start < std::chrono::seconds(5)) {
            if (grab(display, root, x, y, size) != before) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.1f", click == 0 ? "" : ",", ms);
        line += figure;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    std::printf("%s]\n", line.c_str());
    XCloseDisplay(display);
    return 0;
}

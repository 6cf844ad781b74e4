// Grabs one region of the screen as often as the X server answers, for the end-to-end tests to find a frame that
// shows for a few milliseconds only (a screenshot tool takes a tenth of a second for each picture).
// Usage: ambrel-frame-grab X Y WIDTH HEIGHT MILLISECONDS OUTPUT
// It grabs for MILLISECONDS, or until SIGTERM ends it sooner. OUTPUT holds the frames one after another, each a
// little-endian 32-bit time in milliseconds since the first grab followed by WIDTH x HEIGHT pixels as R, G, B bytes. A
// frame the same as the one before it is left out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

volatile std::sig_atomic_t stopped = 0;

// The image's pixels as R, G, B bytes; read straight from its rows when they hold 32-bit true colour.
void to_rgb(XImage* image, unsigned width, unsigned height, std::vector<unsigned char>& rgb) {
    std::size_t at = 0;
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (unsigned row = 0; row < height; ++row) {
        const auto* line =
            reinterpret_cast<const unsigned char*>(image->data) + std::size_t(row) * image->bytes_per_line;
        for (unsigned column = 0; column < width; ++column) {
            if (direct) {
                rgb[at++] = line[column * 4 + 2];
                rgb[at++] = line[column * 4 + 1];
                rgb[at++] = line[column * 4];
                continue;
            }
            const unsigned long pixel = XGetPixel(image, int(column), int(row));
            rgb[at++] = static_cast<unsigned char>((pixel >> 16) & 0xff);
            rgb[at++] = static_cast<unsigned char>((pixel >> 8) & 0xff);
            rgb[at++] = static_cast<unsigned char>(pixel & 0xff);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: ambrel-frame-grab X Y WIDTH HEIGHT MILLISECONDS OUTPUT\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const unsigned width = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[4]));
    const auto span = std::chrono::milliseconds(std::atoi(argv[5]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "ambrel-frame-grab: no display\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[6], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ambrel-frame-grab: cannot write %s\n", argv[6]);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    std::vector<unsigned char> last;
    const auto start = std::chrono::steady_clock::now();
    std::signal(SIGTERM, [](int) { stopped = 1; });
    for (auto now = start; now - start < span && !stopped; now = std::chrono::steady_clock::now()) {
        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) break;
        to_rgb(image, width, height, rgb);
        XDestroyImage(image);
        if (rgb == last) continue;
        last = rgb;
        const auto ms =
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
        const unsigned char stamp[4] = {static_cast<unsigned char>(ms), static_cast<unsigned char>(ms >> 8),
                                        static_cast<unsigned char>(ms >> 16), static_cast<unsigned char>(ms >> 24)};
        std::fwrite(stamp, 1, 4, out);
        std::fwrite(rgb.data(), 1, rgb.size(), out);
        // Each frame whole in the file at once: a caller may wait for the first before it acts.
        std::fflush(out);
    }
    std::fclose(out);
    XCloseDisplay(display);
    return 0;
}

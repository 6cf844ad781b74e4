// The shell's shared state of which app links wait, where the window shows, and the one window's lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace ambrel {

// The label of the program's one window and of its web view.
inline constexpr const char* kWindowLabel = "ambrel";

// App links of the program's scheme that wait for the page to take them.
struct Links {
    std::mutex mutex;
    std::vector<std::string> links;
};

// `Where` as 0, 1 or 2 (255 reads as 0). Any thread; holds its lock for the copy.
std::uint8_t get_where(const App& app);
// Any thread; holds its lock for the store.
void set_where(const App& app, std::uint8_t value);
// The window labelled "ambrel"; none before it is built. Any thread.
std::shared_ptr<host::Window> messenger_window(const App& app);

}  // namespace ambrel

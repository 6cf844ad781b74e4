// Reading and writing `Where`, and finding the one window.
#include "shell/states.h"

namespace ambrel {

std::uint8_t get_where(const App& app) {
    Where& where = app.where();
    const std::lock_guard lock(where.mutex);
    return where.value == kWhereUnwritten ? kWhereHidden : where.value;
}

void set_where(const App& app, std::uint8_t value) {
    Where& where = app.where();
    const std::lock_guard lock(where.mutex);
    where.value = value;
}

std::shared_ptr<host::Window> messenger_window(const App& app) { return app.host().find_window(kWindowLabel); }

}  // namespace ambrel

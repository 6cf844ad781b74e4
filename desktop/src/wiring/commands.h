// The page commands: the dispatcher the host calls for each command of the app's page, and the commands.
#pragma once

#include <optional>
#include <string_view>

#include "host/host.h"
#include "shell/app.h"

namespace ambrel {

// The fourteen commands the page may call.
enum class PageCommandKind {
    current_snapshot,
    take_links,
    window_open,
    window_front,
    get_style,
    set_style,
    set_island_size,
    hide_island,
    open_window,
    close_window,
    attention,
    open_external,
    set_tray,
    log,
};

// The command with exactly this name (case-sensitive), picked by length first; none for any other name.
std::optional<PageCommandKind> page_command_kind(std::string_view name);

// UI thread, one command at a time. For a command of the fourteen sent by the app's own page: decodes its
// arguments, carries it out and answers through `reply` exactly once before returning true. Any other name,
// or a command from a page the window was navigated to elsewhere, is not answered: false, and the host
// rejects the call.
bool invoke_handler(const AppHandle& app, const host::PageCommand& command, const host::CommandReply& reply);

}  // namespace ambrel

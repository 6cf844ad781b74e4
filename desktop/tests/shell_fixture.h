// A shell on the fake host, with its states at hand, and its window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/fake_host.h"
#include "shell/app.h"
#include "style/style.h"
#include "window_state_peer.h"

namespace ambrel {

class ShellTest : public ::testing::Test {
protected:
    ~ShellTest() override { host->shutdown(); }

    // The program's window, built hidden with the island's form as the start-up step builds it.
    std::shared_ptr<host::FakeWindow> add_window() {
        host::WindowSpec params;
        params.label = kWindowLabel;
        (void)host->build_window(std::move(params));
        host->clear_ops();
        return host->window(kWindowLabel);
    }

    void set_style(std::uint8_t value) {
        const std::lock_guard lock(style->mutex);
        style->value = value;
    }

    std::uint8_t raw_where() const { return ambrel::raw_where(*app); }

    // The names and payloads of the events sent so far, as "name payload".
    std::vector<std::string> sent() const {
        std::vector<std::string> texts;
        for (const auto& event : host->events()) texts.push_back(event.name + " " + event.payload);
        return texts;
    }

    const std::shared_ptr<host::FakeHost> host = std::make_shared<host::FakeHost>();
    const AppHandle app = std::make_shared<App>(host);
    Links* const links = &app->links();
    Messenger* const messenger = &app->window_state().messenger();
    ShellStyle* const style = &app->style();
};

// A monitor whose work area is all of it.
inline host::Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                double scale = 1.0) {
    return host::Monitor{"", {{x, y}, {width, height}}, {{x, y}, {width, height}}, scale};
}

}  // namespace ambrel

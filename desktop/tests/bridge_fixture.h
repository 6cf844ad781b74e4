// A program for the bridge's tests: the fake host with the window "ambrel", the shell states and a tracker.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/fake_host.h"
#include "shell/app.h"
#include "style/style.h"
#include "tracker.h"
#include "window_state_peer.h"

namespace ambrel {

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() { host->clear_ops(); }

    void set_where_now(std::uint8_t value) { set_where(*app, value); }
    void set_style_now(std::uint8_t value) {
        const std::lock_guard lock(style->mutex);
        style->value = value;
    }
    // A tracker registered as the program's, with `published` as its latest snapshot (none: not yet).
    std::shared_ptr<Tracker> add_tracker(std::optional<ActivitySnapshot> published) {
        auto tracker = tracker_new(TrackerOptions{}, SnapshotCallback{});
        tracker->published->replace(std::move(published));
        app->manage(tracker);
        return tracker;
    }

    std::shared_ptr<host::FakeHost> host = std::make_shared<host::FakeHost>();
    AppHandle app = std::make_shared<App>(host);
    std::shared_ptr<host::FakeWindow> window = host->add_window(kWindowLabel);
    Links* const links = &app->links();
    ShellStyle* const style = &app->style();
    Messenger* const messenger = &app->window_state().messenger();
};

}  // namespace ambrel

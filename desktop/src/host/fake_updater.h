// An update service for tests: answers what the test scripted and records each call on the fake host.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "host/fake_host.h"
#include "host/updater.h"

namespace ambrel::host {

// Records "updater.check", "updater.download <version>" and "updater.install <version> <bytes>"; a check or
// download on the UI thread, where it would block the event loop, fails the test.
class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(FakeHost& host) : host_(host) {}

    Result<std::optional<Update>> check() override {
        host_.record("updater.check");
        EXPECT_FALSE(host_.on_ui_thread()) << "an update check on the UI thread";
        const std::lock_guard lock(mutex_);
        return check_;
    }

    Result<std::vector<std::uint8_t>> download(const Update& update) override {
        host_.record("updater.download " + update.version);
        EXPECT_FALSE(host_.on_ui_thread()) << "an update download on the UI thread";
        const std::lock_guard lock(mutex_);
        return download_;
    }

    Status install(const Update& update, const std::vector<std::uint8_t>& installer) override {
        host_.record("updater.install " + update.version + " " + std::to_string(installer.size()));
        const std::lock_guard lock(mutex_);
        return install_;
    }

    // What the next calls answer; at first: no update, an empty installer, a successful install.
    void set_check(Result<std::optional<Update>> answer) {
        const std::lock_guard lock(mutex_);
        check_ = std::move(answer);
    }
    void set_download(Result<std::vector<std::uint8_t>> answer) {
        const std::lock_guard lock(mutex_);
        download_ = std::move(answer);
    }
    void set_install(Status answer) {
        const std::lock_guard lock(mutex_);
        install_ = std::move(answer);
    }

private:
    FakeHost& host_;
    std::mutex mutex_;
    Result<std::optional<Update>> check_{std::optional<Update>{}};
    Result<std::vector<std::uint8_t>> download_{std::vector<std::uint8_t>{}};
    Status install_;
};

}  // namespace ambrel::host

// The tracker's message channel: unbounded, any number of senders, one receiver that can wait until a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace ambrel {

// What travels to the tracker thread: a path the file watcher reported as changed, or the end.
struct TrackerMessage {
    struct Path {
        std::filesystem::path path{};
    };
    struct Stop {};

    std::variant<Path, Stop> value;
};

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

// One end that sends. Copies are further senders; the channel counts as closed for the receiver once the
// last sender is gone. Any thread.
template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues `message` and never blocks beyond the queue's short lock; false when the receiver is gone.
    bool send(T message) const {
        {
            const std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(message));
        }
        shared_->arrived.notify_one();
        return true;
    }

private:
    void attach() {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    void detach() {
        if (!shared_) return;  // moved from
        {
            const std::lock_guard lock(shared_->mutex);
            if (--shared_->senders > 0) return;
        }
        shared_->arrived.notify_all();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// What a receive found.
enum class ReceiveStatus {
    received,
    timed_out,
    closed,  // nothing is queued and no sender is left
};

template <typename T>
struct Received {
    ReceiveStatus status;
    std::optional<T> message{};
};

// The one receiving end. Its thread alone calls it.
template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!shared_) return;
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->queue.clear();
    }

    // The oldest queued message, waiting for one until `deadline` on the system's steady clock.
    Received<T> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(shared_->mutex);
        shared_->arrived.wait_until(lock, deadline, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take(lock);
    }

    // The oldest queued message, without waiting.
    Received<T> try_receive() {
        std::unique_lock lock(shared_->mutex);
        return take(lock);
    }

private:
    Received<T> take(std::unique_lock<std::mutex>&) {
        if (shared_->queue.empty()) {
            return {shared_->senders == 0 ? ReceiveStatus::closed : ReceiveStatus::timed_out};
        }
        Received<T> received{ReceiveStatus::received, std::move(shared_->queue.front())};
        shared_->queue.pop_front();
        return received;
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

using TrackerSender = Sender<TrackerMessage>;
using TrackerReceiver = Receiver<TrackerMessage>;

}  // namespace ambrel

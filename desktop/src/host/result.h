// Failures as values across the host boundary: a Status for operations, a Result for operations with a value.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ambrel::host {

// What a failed host operation says about itself, in words for a diagnostic line.
struct Error {
    std::string message;
};

// Success, or the host's error.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT: an error converts to a failed status

    static Status failed(std::string message) { return Status(Error{std::move(message)}); }

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // The error; only on a failed status.
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

// A value, or the host's error.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT: a value converts to a success
    Result(Error error) : state_(std::move(error)) {}  // NOLINT: an error converts to a failure

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only on a success.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The error; only on a failure.
    const Error& error() const { return std::get<1>(state_); }
    // The value, or nothing on a failure.
    std::optional<T> value_or_none() const& { return ok() ? std::optional<T>(value()) : std::nullopt; }

private:
    std::variant<T, Error> state_;
};

}  // namespace ambrel::host

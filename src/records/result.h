#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvani::records {

// The outcome of reading outside input: the value, or an error text for the log. Readers never
// throw; the caller logs error() and drops the message.
template <class T>
class Result {
  public:
    static Result Ok(T value) { return Result(std::move(value)); }
    static Result Fail(std::string error) {
        Result r;
        r.error_ = std::move(error);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

  private:
    Result() = default;
    explicit Result(T value) : value_(std::move(value)) {}

    std::optional<T> value_;
    std::string error_;
};

}  // namespace korvani::records

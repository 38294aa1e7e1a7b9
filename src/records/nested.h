#pragma once

#include <memory>
#include <utility>

namespace korvani::records {

// A record held inside another record. Like std::optional it may be empty (the peer sent null or
// left the member out), but it stores its value on the heap, so a record may contain itself (the
// payment order data nests once in itself). Copies are deep.
template <class T>
class Nested {
  public:
    Nested() = default;
    Nested(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Nested(const Nested& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Nested(Nested&&) noexcept = default;
    Nested& operator=(const Nested& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Nested& operator=(Nested&&) noexcept = default;
    ~Nested() = default;

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    T& emplace() {
        value_ = std::make_unique<T>();
        return *value_;
    }
    void reset() { value_.reset(); }
    // The held value, or a default one when empty.
    T value_or_default() const { return value_ ? *value_ : T{}; }

    friend bool operator==(const Nested& a, const Nested& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }

  private:
    std::unique_ptr<T> value_;
};

}  // namespace korvani::records

#pragma once

#include <string>
#include <utility>
#include <variant>

namespace veltrona {

// Why something failed: a system error code (errno, or a cause its caller names), a text for
// the reader, or both.
struct Failure {
    int code = 0;
    std::string text = {};  // an initializer, so that a failure may name its code alone
};

// A value, or the failure that stands in its place. Failing code returns a Failure, succeeding
// code its value; the caller cannot leave the outcome unread.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& error() const { return failure().text; }

  private:
    std::variant<T, Failure> state_;
};

// Success without a value.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    const Failure& failure() const { return failure_; }
    const std::string& error() const { return failure_.text; }

  private:
    Failure failure_;
    bool failed_ = false;
};

}  // namespace veltrona

// Errors as values: nothing in the builder throws. Memory that runs out is
// the one exception, the standard library's std::bad_alloc: it ends the run
// at the program's entry (runBuilder), as an error line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace corvane {

/// What a run says when memory runs out, wherever it does.
inline constexpr std::string_view kOutOfMemory =
    "not enough memory for the build (close other programs, then run the builder again)";

/// A failure with its message, or success when the message is empty.
/// Converts to true when it holds a failure.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  static Error success() { return Error(); }

  explicit operator bool() const { return !message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// A value, or the error that kept it from being made.
/// Converts to true when it holds a value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  Error error() const { return v_.index() == 1 ? std::get<1>(v_) : Error(); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace corvane

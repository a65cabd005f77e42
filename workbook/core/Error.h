#pragma once
// Why an engine or a container reader gave up: a kind, the byte offset in the file or
// stream where it applies, and a short English description ("zip entry CRC mismatch").
// The batch's result lines never show it; the command-line program's JSON does, so a
// user can learn why a workbook could not be opened or saved.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessaly::workbook {

enum class ErrorCode {
  Io,           // the file could not be read or written
  NotWorkbook,  // not a zip package or compound file, or not a regular file
  Unsupported,  // a format or feature the engine does not treat (BIFF5, encryption)
  Damaged,      // structure that does not add up
  TooLarge,     // beyond what the format or the engine allows
  CannotWrite,  // the cell cannot be written (formula range, chart sheet, limit)
  CheckFailed,  // the written file failed its own check
};

struct Error {
  ErrorCode code = ErrorCode::Damaged;
  std::optional<std::uint64_t> offset;
  std::string description;

  static Error Make(ErrorCode code, std::string description) {
    return Error{code, std::nullopt, std::move(description)};
  }
  static Error At(ErrorCode code, std::uint64_t offset, std::string description) {
    return Error{code, offset, std::move(description)};
  }
  // "zip entry CRC mismatch at offset 1234"
  std::string Describe() const {
    return offset ? description + " at offset " + std::to_string(*offset) : description;
  }
};

// The result of a step that gives nothing back: done, or the error that stopped it.
class [[nodiscard]] Outcome {
 public:
  Outcome() = default;
  // Implicit, so that a step can `return Error::Make(...)`.
  Outcome(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return !error_.has_value(); }
  // Only when the step failed.
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// The result of a step that gives a value: the value, or the error that stopped it.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Expected(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Only when the step failed.
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace tessaly::workbook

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

  static Error Make(ErrorCode code, std::string description) { return Error{code, std::nullopt, std::move(description)}; }
  static Error At(ErrorCode code, std::uint64_t offset, std::string description) {
    return Error{code, offset, std::move(description)};
  }
  // "zip entry CRC mismatch at offset 1234"
  std::string Describe() const {
    return offset ? description + " at offset " + std::to_string(*offset) : description;
  }
};

}  // namespace tessaly::workbook

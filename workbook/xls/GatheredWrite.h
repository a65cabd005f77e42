#pragma once
// Bytes handed out in many pieces (the runs and records of an edited stream) passed on in
// few parts: pieces up to a size are copied together into one buffer and passed on as one,
// a longer piece is passed on as it is, after what was gathered before it. A small edited
// stream goes out in one write instead of a few dozen.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessaly::workbook::xls {

class GatheredWrite {
 public:
  // Pieces up to this size are gathered.
  static constexpr std::size_t kGathered = std::size_t{64} << 10;
  // `write` writes all of its bytes or gives false.
  explicit GatheredWrite(std::function<bool(std::string_view)> write) : write_(std::move(write)) {}

  // The next piece of the file; false once a write failed.
  bool Add(std::string_view piece);
  // Writes what is gathered; call after the last piece.
  bool Finish();

 private:
  std::function<bool(std::string_view)> write_;
  std::string gathered_;
};

}  // namespace tessaly::workbook::xls

#pragma once
// Bytes held as pieces (views, in order) compared with bytes that should follow one
// another in them: a written stream against what it was meant to hold, a record list
// against the pieces a save writes for it.

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

class PieceCursor {
 public:
  // `pieces` must outlive the cursor.
  explicit PieceCursor(const std::vector<std::string_view>& pieces) : pieces_(pieces) {}
  // Whether the next bytes are `bytes`, and steps over them. Bytes that are a view of the
  // very piece bytes they stand for are not compared again. Inline where they lie within
  // the piece at hand: a record list is walked a few bytes at a time.
  bool Take(std::string_view bytes) {
    if (bytes.empty()) return true;  // an empty record's data may be null
    if (piece_ < pieces_.size() && bytes.size() <= pieces_[piece_].size() - within_) {
      const char* here = pieces_[piece_].data() + within_;
      if (here != bytes.data() && std::memcmp(here, bytes.data(), bytes.size()) != 0) return false;
      within_ += bytes.size();
      return true;
    }
    return TakeAcross(bytes);
  }
  // Whether every byte of the pieces has been taken.
  bool AtEnd();

 private:
  void SkipFinished();
  bool TakeAcross(std::string_view bytes);

  const std::vector<std::string_view>& pieces_;
  std::size_t piece_ = 0, within_ = 0;
};

}  // namespace tessaly::workbook::xls

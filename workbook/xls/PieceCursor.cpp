/*
 * Matches bytes that run over piece boundaries, moving the cursor piece by piece; a mismatch
 * returns false with the cursor left after the chunks that already matched.
 */
#include "workbook/xls/PieceCursor.h"

namespace tessaly::workbook::xls {

void PieceCursor::SkipFinished() {
  // A loop, since empty pieces may follow one another.
  while (piece_ < pieces_.size() && within_ == pieces_[piece_].size()) {
    ++piece_;
    within_ = 0;
  }
}

bool PieceCursor::TakeAcross(std::string_view bytes) {
  while (!bytes.empty()) {
    SkipFinished();
    if (piece_ == pieces_.size()) return false;
    const std::string_view here = pieces_[piece_].substr(within_, bytes.size());
    if (here.data() != bytes.data() && here != bytes.substr(0, here.size())) return false;
    within_ += here.size();
    bytes.remove_prefix(here.size());
  }
  return true;
}

bool PieceCursor::AtEnd() {
  SkipFinished();
  return piece_ == pieces_.size();
}

}  // namespace tessaly::workbook::xls

/*
 * Passes bytes on in order through one reused buffer of at most 65536 bytes, whose rest goes out
 * with the final Finish.
 */
#include "workbook/xls/GatheredWrite.h"

namespace tessaly::workbook::xls {

bool GatheredWrite::Add(std::string_view piece) {
  // Finish runs first, so bytes gathered earlier keep their place ahead of this piece.
  if (piece.size() > kGathered) return Finish() && write_(piece);
  if (gathered_.size() + piece.size() > kGathered && !Finish()) return false;
  if (gathered_.capacity() == 0) gathered_.reserve(kGathered);
  gathered_.append(piece);
  return true;
}

bool GatheredWrite::Finish() {
  if (gathered_.empty()) return true;
  const bool written = write_(gathered_);
  gathered_.clear();
  return written;
}

}  // namespace tessaly::workbook::xls

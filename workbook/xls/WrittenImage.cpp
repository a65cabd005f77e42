#include "workbook/xls/WrittenImage.h"

#include <algorithm>

namespace tessaly::workbook::xls {
namespace {

// A stream handed out whole is the entry's own buffer, which outlives the image.
bool IsStreamOf(const CompoundFile& file, std::string_view piece) {
  return std::any_of(file.entries.begin(), file.entries.end(), [&](const DirectoryEntry& entry) {
    return piece.data() == entry.data.data() && piece.size() == entry.data.size();
  });
}

// Compared in pieces of at most this much, so that a file source reads no more at once.
constexpr std::size_t kCompareBytes = std::size_t{1} << 20;

}  // namespace

WrittenImage::WrittenImage(const CompoundFile& file) {
  WriteCompoundFile(file, [&](std::string_view piece) {
    if (piece.empty()) return true;
    if (!IsStreamOf(file, piece)) {
      kept_.emplace_back(piece);
      piece = kept_.back();
    }
    pieces_.push_back(piece);
    starts_.push_back(size_);
    size_ += piece.size();
    return true;
  });
}

std::string_view WrittenImage::Bytes(std::uint64_t offset, std::size_t count) {
  std::size_t k = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1);
  auto within = static_cast<std::size_t>(offset - starts_[k]);
  if (count <= pieces_[k].size() - within) return pieces_[k].substr(within, count);
  joined_.clear();
  for (; joined_.size() < count && k < pieces_.size(); ++k, within = 0)
    joined_.append(pieces_[k].substr(within, count - joined_.size()));
  return joined_;
}

bool WrittenImage::SameAs(ByteSource& source) const {
  if (source.Size() != size_) return false;
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    for (std::size_t at = 0; at < pieces_[k].size(); at += kCompareBytes) {
      const std::string_view part = pieces_[k].substr(at, kCompareBytes);
      if (source.Bytes(starts_[k] + at, part.size()) != part) return false;
    }
  }
  return true;
}

}  // namespace tessaly::workbook::xls

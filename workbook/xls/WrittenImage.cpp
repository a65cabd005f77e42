/*
 * Lays the pieces handed out by WriteCompoundFile end to end as one in-memory file, then serves
 * ranges of it or compares it with another source. The constructor fills `pieces_`, `starts_` and
 * `size_` in step; PieceAt finds the piece for an offset, and Parts, Bytes and Holds walk on from
 * there, with `within` nonzero only in the first piece.
 */
#include "workbook/xls/WrittenImage.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "workbook/xls/InParts.h"

namespace tessaly::workbook::xls {
namespace {

// The pieces of the file's streams, which outlive the image: handed out as they are, they
// need not be kept.
using Lasting = std::set<std::pair<const char*, std::size_t>>;
Lasting StreamPiecesOf(const CompoundFile& file) {
  Lasting lasting;
  for (const DirectoryEntry& entry : file.entries) {
    for (std::string_view piece : entry.Pieces()) lasting.emplace(piece.data(), piece.size());
  }
  return lasting;
}

// Compared in pieces of at most this much, so that a file source reads no more at once.
constexpr std::size_t kCompareBytes = std::size_t{1} << 20;

}  // namespace

WrittenImage::WrittenImage(const CompoundFile& file) {
  const Lasting lasting = StreamPiecesOf(file);
  WriteCompoundFile(file, [&](std::string_view piece) {
    if (piece.empty()) return true;
    // Matched by address and length, not by content: a stream piece handed out in another cut is
    // not found and is simply copied.
    if (!lasting.count({piece.data(), piece.size()})) {
      // A deque does not move its elements when it grows at the end, so views of earlier kept
      // pieces stay valid.
      kept_.emplace_back(piece);
      piece = kept_.back();
    }
    pieces_.push_back(piece);
    starts_.push_back(size_);
    size_ += piece.size();
    return true;
  });
}

std::size_t WrittenImage::PieceAt(std::uint64_t offset) const {
  // The piece before the first start beyond `offset` holds it: with starts 0, 512 and 1536, offset
  // 512 gives piece 1.
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                  starts_.begin() - 1);
}

bool WrittenImage::Parts(std::uint64_t offset, std::size_t count,
                         const std::function<bool(std::string_view)>& sink) {
  if (count == 0) return true;
  // Written as a subtraction because `offset + count` could overflow.
  if (offset > size_ || count > size_ - offset) return false;
  std::size_t k = PieceAt(offset);
  auto within = static_cast<std::size_t>(offset - starts_[k]);
  for (; count > 0 && k < pieces_.size(); ++k, within = 0) {
    const std::string_view part = pieces_[k].substr(within, count);
    if (!sink(part)) return false;
    count -= part.size();
  }
  return count == 0;
}

// The offset must lie inside the image. A range within one piece is a view of that piece; one
// across pieces is a view of `joined_`, which the next such call overwrites.
std::string_view WrittenImage::Bytes(std::uint64_t offset, std::size_t count) {
  std::size_t k = PieceAt(offset);
  auto within = static_cast<std::size_t>(offset - starts_[k]);
  if (count <= pieces_[k].size() - within) return pieces_[k].substr(within, count);
  joined_.clear();
  for (; joined_.size() < count && k < pieces_.size(); ++k, within = 0)
    joined_.append(pieces_[k].substr(within, count - joined_.size()));
  return joined_;
}

bool WrittenImage::Holds(std::uint64_t offset, std::string_view bytes) const {
  if (offset > size_ || bytes.size() > size_ - offset) return false;
  std::size_t k = PieceAt(offset);
  auto within = static_cast<std::size_t>(offset - starts_[k]);
  for (; !bytes.empty() && k < pieces_.size(); ++k, within = 0) {
    const std::string_view part = pieces_[k].substr(within, bytes.size());
    if (part != bytes.substr(0, part.size())) return false;
    bytes.remove_prefix(part.size());
  }
  return bytes.empty();
}

bool WrittenImage::SameAs(ByteSource& source) const {
  // Without this, a longer file that begins with the same bytes would pass.
  if (source.Size() != size_) return false;
  // A large file is compared in a few parts side by side, each read into a buffer of its own.
  const std::size_t parts = source.ConcurrentCopies() ? PartsFor(size_) : 1;
  return InParts(static_cast<std::size_t>(size_), parts, kCompareBytes,
                 [&](std::size_t begin, std::size_t end) {
                   // A range of 2.5 MiB is read as 1, 1 and 0.5 MiB through the one buffer.
                   const std::size_t room = std::min(kCompareBytes, end - begin);
                   const auto buffer = std::make_unique_for_overwrite<char[]>(room);
                   for (std::size_t at = begin; at < end; at += room) {
                     const std::size_t count = std::min(room, end - at);
                     // A failed read counts as a difference.
                     if (!source.CopyTo(at, count, buffer.get()) ||
                         !Holds(at, std::string_view(buffer.get(), count)))
                       return false;
                   }
                   return true;
                 });
}

}  // namespace tessaly::workbook::xls

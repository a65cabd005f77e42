#pragma once
// The bytes WriteCompoundFile hands out for a file, held as the pieces it hands them in:
// a stream's own bytes are not copied, only the header, the padding and the tables. The
// check of a written file compares the file read back with it, every byte, and then
// reads the container from it in memory rather than from the file a second time.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xls/ByteSource.h"
#include "workbook/xls/CompoundFile.h"

namespace tessaly::workbook::xls {

class WrittenImage final : public ByteSource {
 public:
  // `file` must outlive the image: its streams are not copied.
  explicit WrittenImage(const CompoundFile& file);

  std::uint64_t Size() const override { return size_; }
  std::string_view Bytes(std::uint64_t offset, std::size_t count) override;
  bool Parts(std::uint64_t offset, std::size_t count,
             const std::function<bool(std::string_view)>& sink) override;

  // Whether `source` holds exactly these bytes, every one of them: also those no chain
  // leads to (free FAT entries, padding, the header's unused fields), which a reader
  // never looks at.
  bool SameAs(ByteSource& source) const;

 private:
  // The piece holding `offset`, which lies inside the image.
  std::size_t PieceAt(std::uint64_t offset) const;
  // Whether the image holds `bytes` at `offset`.
  bool Holds(std::uint64_t offset, std::string_view bytes) const;

  std::vector<std::string_view> pieces_;
  std::vector<std::uint64_t> starts_;  // where each piece begins in the file
  std::uint64_t size_ = 0;
  std::deque<std::string> kept_;  // the pieces that lived only while the writer ran
  std::string joined_;            // a range across pieces, as last asked for
};

}  // namespace tessaly::workbook::xls

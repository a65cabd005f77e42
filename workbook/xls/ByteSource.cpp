#include "workbook/xls/ByteSource.h"

namespace tessaly::workbook::xls {

std::string_view FileSource::Bytes(std::uint64_t offset, std::size_t count) {
  // The buffer only grows and is never zero-filled: every byte asked for is read into it.
  if (count > capacity_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(count);
    capacity_ = count;
  }
  if (!file_.ReadAt(offset, buffer_.get(), count)) return {};
  return {buffer_.get(), count};
}

}  // namespace tessaly::workbook::xls

#include "workbook/xls/ByteSource.h"

namespace tessaly::workbook::xls {

std::string_view FileSource::Bytes(std::uint64_t offset, std::size_t count) {
  buffer_.resize(count);
  if (!file_.ReadAt(offset, buffer_.data(), count)) return {};
  return buffer_;
}

}  // namespace tessaly::workbook::xls

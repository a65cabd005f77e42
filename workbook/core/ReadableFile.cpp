#include "workbook/core/ReadableFile.h"

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "platform/WholeFileBuffer.h"

namespace tessaly::workbook {

ReadableFile ReadableFile::Of(std::shared_ptr<const platform::InputFile> file) {
  const std::uint64_t size = file->Size();
  return ReadableFile(size,
                      [file = std::move(file)](std::uint64_t offset, void* out, std::size_t n) {
                        return file->ReadAt(offset, out, n);
                      });
}

// The check of a small written file reads it back whole once, from its own descriptor.
ReadableFile ReadableFile::Of(const platform::OutputFile& file) {
  const std::uint64_t size = file.Size();
  auto held = std::make_shared<const platform::WholeFileBuffer>();
  return ReadableFile(size, [&file, size, held](std::uint64_t offset, void* out, std::size_t n) {
    return held->ReadAt(size, offset, out, n, [&file](std::uint64_t at, void* to, std::size_t k) {
      return file.ReadAt(at, to, k);
    });
  });
}

bool ReadableFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (offset > size_ || size > size_ - offset) return false;
  return size == 0 || readAt_(offset, out, size) == 0;
}

}  // namespace tessaly::workbook

#include "workbook/core/ReadableFile.h"

#include "platform/FileOps.h"
#include "platform/InputFile.h"

namespace tessaly::workbook {

ReadableFile ReadableFile::Of(std::shared_ptr<const platform::InputFile> file) {
  const std::uint64_t size = file->Size();
  return ReadableFile(size,
                      [file = std::move(file)](std::uint64_t offset, void* out, std::size_t n) {
                        return file->ReadAt(offset, out, n);
                      });
}

// A small written file is read back whole once, from its own descriptor, and that one read
// serves every check of it (and the digest the caller takes after).
ReadableFile ReadableFile::Of(const platform::OutputFile& file) {
  return ReadableFile(file.Size(), [&file](std::uint64_t offset, void* out, std::size_t n) {
    return file.ReadBackAt(offset, out, n);
  });
}

bool ReadableFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (offset > size_ || size > size_ - offset) return false;
  return size == 0 || readAt_(offset, out, size) == 0;
}

}  // namespace tessaly::workbook

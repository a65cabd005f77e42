#pragma once
// The one open file a workbook is read through. It is opened without blocking and only
// when it is a regular file (a FIFO or device swapped in at the path must not stall a
// run), and every later read of the workbook goes to this open file, never to the path
// again, so all steps see the same file. A small file is read whole by the first read and
// held (see WholeFileBuffer.h), so the steps also see the same bytes. The descriptor may
// be one a lock opened (see FileLock.h): then the lock, the bytes and the metadata the new
// file gets are all of one open file.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/OpenDescriptor.h"
#include "platform/WholeFileBuffer.h"

namespace tessaly::platform {

class InputFile {
 public:
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The errno value of the failure (EINVAL: not a regular file), or 0 and the file.
  static int Open(const std::string& path, std::shared_ptr<InputFile>& file);
  // A reader of a regular file already open as `fd`, whose status was `status`; the
  // bytes it holds are its own, so they leave memory with it, not with the descriptor.
  static std::shared_ptr<InputFile> Over(std::shared_ptr<const OpenDescriptor> fd,
                                         const struct stat& status);

  int Descriptor() const { return fd_->Get(); }
  std::uint64_t Size() const { return static_cast<std::uint64_t>(info_.st_size); }
  // The file's status as it was opened.
  const struct stat& Status() const { return info_; }
  // Reads exactly `size` bytes at `offset` (retrying short reads); 0 or the errno value
  // (EIO at a short file).
  int ReadAt(std::uint64_t offset, void* out, std::size_t size) const;

 private:
  InputFile() = default;
  int ReadFromFile(std::uint64_t offset, void* out, std::size_t size) const;

  std::shared_ptr<const OpenDescriptor> fd_;
  struct stat info_ {};
  WholeFileBuffer held_;
};

}  // namespace tessaly::platform

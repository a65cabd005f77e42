/*
 * Opens a regular file once and serves positioned reads from that one descriptor. Open and Over
 * both fill in the descriptor and the status; ReadAt goes through the held buffer, which is handed
 * ReadFromFile as its way to the disk. Size comes from the status taken at opening and does not
 * follow later growth.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaly::platform {

InputFile::~InputFile() = default;

int InputFile::Open(const std::string& path, std::shared_ptr<InputFile>& file) {
  file.reset();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  std::shared_ptr<InputFile> opened(new InputFile());
  // From here the shared descriptor owns `fd`, so the failing returns below need no close, and
  // `file` stays empty.
  opened->fd_ = std::make_shared<const OpenDescriptor>(fd);
  if (::fstat(fd, &opened->info_) != 0) return errno != 0 ? errno : EIO;
  if (!S_ISREG(opened->info_.st_mode)) return EINVAL;
  file = std::move(opened);
  return 0;
}

std::shared_ptr<InputFile> InputFile::Over(std::shared_ptr<const OpenDescriptor> fd,
                                           const struct stat& status) {
  std::shared_ptr<InputFile> file(new InputFile());
  file->fd_ = std::move(fd);
  file->info_ = status;
  return file;
}

int InputFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  return held_.ReadAt(Size(), offset, out, size, [this](std::uint64_t at, void* to, std::size_t n) {
    return ReadFromFile(at, to, n);
  });
}

int InputFile::ReadFromFile(std::uint64_t offset, void* out, std::size_t size) const {
  char* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd_->Get(), p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    // The file ended before `size` bytes came; trying again would loop forever.
    if (n == 0) return EIO;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace tessaly::platform

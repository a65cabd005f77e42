#include "workbook/xls/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaly::workbook::xls {

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::Open(const std::string& path, std::uint64_t maxSize) {
  // Not blocking: a FIFO put where a workbook was must not stall the run.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxSize) return false;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::string_view FileSource::Bytes(std::uint64_t offset, std::size_t count) {
  buffer_.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, buffer_.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer_).substr(0, done);
}

}  // namespace tessaly::workbook::xls

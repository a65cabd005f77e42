/*
 * Reads a regular file into a string, up to a byte limit. The type and size are checked on the
 * open descriptor before ReadAll takes the bytes, and every failure ends as an errno value.
 */
#include "platform/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaly::platform {
namespace {

int LastError() { return errno != 0 ? errno : EIO; }

int ReadAll(int fd, std::size_t maxBytes, std::string& bytes) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return 0;
    // The file may have grown since its size was checked, so the limit is held against the bytes
    // that really came; exactly `maxBytes` still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return EFBIG;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  FileContents result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.error = LastError();
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.error = LastError();
  } else if (!S_ISREG(info.st_mode)) {
    result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    result.error = EFBIG;
  } else {
    result.error = ReadAll(fd, maxBytes, result.bytes);
  }
  ::close(fd);
  // ReadAll may have appended some pieces before it failed.
  if (result.error != 0) result.bytes.clear();
  return result;
}

}  // namespace tessaly::platform

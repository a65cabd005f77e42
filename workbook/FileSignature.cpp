#include "workbook/FileSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaly::workbook {
namespace {

constexpr unsigned char kZipSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kCompoundSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Up to `size` bytes from the start of the file; fewer when the file is shorter.
std::size_t ReadHead(int fd, unsigned char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

WorkbookFormat DetectWorkbookFormat(const std::string& path) {
  // stat first so that a device is never opened at all; O_NONBLOCK and the fstat after
  // the open cover a path swapped for a FIFO in between.
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return WorkbookFormat::Unknown;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return WorkbookFormat::Unknown;
  unsigned char head[sizeof kCompoundSignature] = {};
  std::size_t got = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ReadHead(fd, head, sizeof head);
  ::close(fd);
  if (got >= sizeof kZipSignature && std::memcmp(head, kZipSignature, sizeof kZipSignature) == 0) {
    return WorkbookFormat::ZipPackage;
  }
  if (got == sizeof kCompoundSignature &&
      std::memcmp(head, kCompoundSignature, sizeof kCompoundSignature) == 0) {
    return WorkbookFormat::CompoundFile;
  }
  return WorkbookFormat::Unknown;
}

}  // namespace tessaly::workbook

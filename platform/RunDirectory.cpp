#include "platform/RunDirectory.h"

#include <unistd.h>

#include <vector>

namespace tessaly::platform {

std::string RunDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      const std::string executable(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = executable.rfind('/');
      // A program at "/" has the empty run directory, as a drive root has its bare drive.
      return slash == std::string::npos ? std::string() : executable.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tessaly::platform

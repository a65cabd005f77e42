#include "platform/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tessaly::platform {
namespace {

// Refusals that only mean the attribute cannot live on the new file, not a failed save.
bool Refused(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES;
}

// The whole answer of a list or get call that says how large it is when asked with no
// buffer; retried when the attribute grows between the two calls.
template <typename Call>
int ReadSized(Call call, std::vector<char>& out) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    out.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

}  // namespace

int CopyExtendedAttributes(int fromFd, int toFd) {
  std::vector<char> names;
  const int listError = ReadSized(
      [fromFd](char* buffer, std::size_t size) { return ::flistxattr(fromFd, buffer, size); },
      names);
  if (listError != 0) return Refused(listError) ? 0 : listError;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    const int getError = ReadSized(
        [fromFd, &name](char* buffer, std::size_t size) {
          return ::fgetxattr(fromFd, name.c_str(), buffer, size);
        },
        value);
    // Gone meanwhile, or not readable by us: there is nothing to give.
    if (getError == ENODATA || Refused(getError)) continue;
    if (getError != 0) return getError;
    if (::fsetxattr(toFd, name.c_str(), value.data(), value.size(), 0) != 0 && !Refused(errno))
      return errno;
  }
  return 0;
}

}  // namespace tessaly::platform

#include "platform/ReplaceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SafeSave.h"

namespace tessaly::platform {
namespace {

constexpr int kMostTemporaryNames = 100;

// Beside the file, marked with this process's id; a file left by an earlier crash under
// such a name stays where it is and the next name is taken.
std::string TemporaryNameBeside(const std::string& path, int n) {
  if (n > kMostTemporaryNames) return {};
  const std::string stem = path + ".tmp" + std::to_string(::getpid());
  return n == 1 ? stem : stem + "-" + std::to_string(n - 1);
}

}  // namespace

int ReplaceFileContents(const std::string& path, std::string_view content, mode_t newFileMode) {
  struct stat old {};
  const int statusError = FileStatus(path, old);
  if (statusError != 0 && statusError != ENOENT) return statusError;
  SaveOptions options;
  options.temporaryName = TemporaryNameBeside;
  // The file replaced keeps its exact bits: creating the new one applies the umask, which
  // would take away the group's or others' write bits that its owner had given.
  if (statusError == 0 && S_ISREG(old.st_mode)) {
    options.mode = old.st_mode & 07777;
  } else {
    options.newFileMode = newFileMode;
  }
  const auto write = [content](OutputFile& out) { return out.Write(content); };
  return SaveFileSafely(path, write, options).error;
}

}  // namespace tessaly::platform

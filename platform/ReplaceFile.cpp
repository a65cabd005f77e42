#include "platform/ReplaceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileOps.h"

namespace tessaly::platform {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a temporary file beside `path` under a name nobody holds, never replacing one
// (a file left by an earlier crash stays where it is).
int CreateTemporary(const std::string& path, mode_t mode, OutputFile& out) {
  const std::string stem = path + ".tmp" + std::to_string(::getpid());
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    error = out.CreateNew(attempt == 0 ? stem : stem + "-" + std::to_string(attempt), mode);
  }
  return error;
}

int WriteSyncClose(OutputFile& out, std::string_view content) {
  int error = out.Write(content);
  if (error == 0) error = out.Sync();
  const int closeError = out.Close();
  return error != 0 ? error : closeError;
}

}  // namespace

int ReplaceFileContents(const std::string& path, std::string_view content, mode_t newFileMode) {
  // The file replaced keeps its exact bits: creating the new one applies the umask, which
  // would take away the group's or others' write bits that its owner had given.
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : newFileMode;
  OutputFile out;
  if (const int error = CreateTemporary(path, mode, out); error != 0) return error;
  const std::string temporary = out.Path();
  int error = WriteSyncClose(out, content);
  if (error == 0 && replacing) error = SetPermissions(temporary, mode);
  if (error == 0) error = RenameReplacing(temporary, path);
  if (error != 0) {
    RemoveFile(temporary);
    return error;
  }
  SyncDirectory(FolderOf(path));
  return 0;
}

}  // namespace tessaly::platform

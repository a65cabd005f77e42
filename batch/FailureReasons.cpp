/*
 * Finds the words for a failure from the session's last reason, a file's mode bits or a fresh
 * folder listing; the two path checks describe the disk as it is at the call, not when the step
 * failed.
 */
#include "batch/FailureReasons.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/DirectoryListing.h"

namespace tessaly::batch {

std::string SessionReason(const workbook::WorkbookSession& session, const char* fallback) {
  std::string reason = session.LastFailureReason();
  return reason.empty() ? std::string(fallback) : reason;
}

std::string OpenFailureReason(const workbook::WorkbookSession& session) {
  return SessionReason(session, "not a workbook that can be opened");
}

std::string MayNotChangeReason(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "no longer a regular file";
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "no write permission";
  // Reached by elimination, without looking for a lock file: mode 0444 returns above, while 0644
  // ends here.
  return "held open by another program (a lock file beside it)";
}

std::string UnlistedFolderReason(const std::string& folder) {
  // Asked again: the scan keeps paths only, and a failed listing costs one open.
  switch (platform::ListFolder(folder).error) {
    case EACCES:
    case EPERM:
      return "no permission to list the folder";
    case ENAMETOOLONG:
      return "the folder's path is too long";
    // A folder that has vanished since the scan (ENOENT) ends here too.
    default:
      return "the folder cannot be listed";
  }
}

}  // namespace tessaly::batch

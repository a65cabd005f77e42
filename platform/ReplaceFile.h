#pragma once
// Replaces a file's whole content so that, whatever fails and whenever the machine
// stops, the path holds either the old content or the new one, never a mix.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tessaly::platform {

// Writes `content` to a new temporary file beside `path`, syncs it, renames it over
// `path` and syncs the folder. Returns 0 once the new content is in place (a failed
// folder sync after the rename is not an error: the content is whole either way), else
// the errno of the failed step; the temporary file is then removed and `path` untouched.
// A regular file replaced passes its permission bits on exactly; a new file gets
// `newFileMode` less the umask.
int ReplaceFileContents(const std::string& path, std::string_view content, mode_t newFileMode);

}  // namespace tessaly::platform

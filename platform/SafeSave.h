#pragma once
// Saving a file so that its path holds the old content or the new one, never a mix, and
// nobody's other file is touched on the way: a temporary file is created beside the
// target (exclusively, never through a link), the caller writes the content into it,
// mode and owner are set on its descriptor, it is synced, checked to be still ours at its
// name, put in place in one rename, and the folder is synced.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/FileOps.h"
#include "platform/InputFile.h"

namespace tessaly::platform {

// The step of a save that failed.
enum class SaveStep { Create, Write, Owner, Attributes, Mode, Times, Sync, Close, Check, Rename };

// "create", "write", "owner", "attributes", "mode", "times", "sync", "close", "check",
// "rename".
const char* SaveStepName(SaveStep step);

struct SaveResult {
  int error = 0;                     // 0: the new content is in place; else the errno
  SaveStep step = SaveStep::Create;  // which step failed, when error is not 0
  std::string placed;                // where the new file now is, when saved
  // The folder sync after the rename: it only confirms that the rename survives a power
  // cut, the content is whole either way. Stays 0 when the sync was left to the caller.
  int folderSyncError = 0;

  bool Saved() const { return error == 0; }
  explicit operator bool() const { return Saved(); }
  // Such as "rename: Permission denied"; empty when saved.
  std::string Describe() const;
};

struct FileOwner {
  uid_t user = 0;
  gid_t group = 0;
};

// Candidate `n` (1, 2, ...) of the temporary file's name beside `target`; empty when
// there are no more. A name that is taken is skipped, never replaced.
using TemporaryNameRule = std::function<std::string(const std::string& target, int n)>;
// Writes the whole content into the freshly created `out`, which it may leave open;
// 0 or the errno of the failure.
using ContentWriter = std::function<int(OutputFile& out)>;

struct SaveOptions {
  TemporaryNameRule temporaryName;
  // The temporary file is created with these bits, less the umask; without `mode` they
  // stay its bits.
  mode_t newFileMode = 0600;
  std::optional<mode_t> mode;      // the new file's permission bits, exactly
  std::optional<FileOwner> owner;  // given to the new file when it differs from its own
  // Without it, an owner or group this process may not give is left as it is, not a
  // failure (a copy made by an ordinary user).
  bool ownerRequired = true;
  // The file whose extended attributes (ACLs included) the new file gets.
  const InputFile* attributesOf = nullptr;
  // The new file's access and modification times (a copy keeps the source's).
  std::optional<timespec> accessed;
  std::optional<timespec> modified;
  // The last look before the rename: 0 to go on, else the errno that stops the save.
  std::function<int()> beforeRename;
  // Puts the finished temporary file in place and says where (default: renamed over the
  // target); 0 or the errno.
  std::function<int(const std::string& temporary, std::string& placed)> place;
  // When set, the folder's sync is handed to it instead of done at once.
  std::function<void(const std::string& folder)> deferFolderSync;
};

// Saves `write`'s content at `target` as described above. On failure nothing of the
// save is left and `target` is untouched.
SaveResult SaveFileSafely(const std::string& target, const ContentWriter& write,
                          const SaveOptions& options);

// The steps after the content, for a temporary file already written and open in `out`
// (a writer that creates its file itself); `out` is closed, and removed on failure.
SaveResult FinishSafeSave(OutputFile& out, const std::string& target, const SaveOptions& options);

// The same save taken in three steps, for a run that saves many files at once: the
// temporary file is written and given its metadata, then synced, then put in place; each
// step may run on another thread, the last in the order the files are to change. A save
// dropped before it is placed removes its temporary file. `options` must be the same in
// every step.
class PreparedSave {
 public:
  // Creates the temporary file beside `target`, lets `write` fill it and sets its
  // metadata; a failed step leaves nothing and is kept as the result.
  static PreparedSave Prepare(const std::string& target, const ContentWriter& write,
                              const SaveOptions& options);
  // From a temporary file already written and open in `out`.
  static PreparedSave Written(OutputFile out, const SaveOptions& options);

  PreparedSave() = default;
  PreparedSave(PreparedSave&& other) noexcept;
  PreparedSave& operator=(PreparedSave&& other) noexcept;
  ~PreparedSave();

  // Syncs and closes the temporary file: from here on its content survives a crash.
  void MakeDurable();
  // The last look, the rename and the folder sync (see SaveOptions); the result of the
  // whole save. Syncs first when MakeDurable was not called.
  SaveResult Place(const std::string& target, const SaveOptions& options);
  // Whether a step so far failed (the save can no longer succeed).
  bool Failed() const { return result_.error != 0; }
  // The temporary file written; empty once placed or removed.
  const std::string& Temporary() const { return temporary_; }
  // The temporary file's status as taken once its content was written.
  const struct stat& Status() const { return ours_; }
  // The temporary file, open until MakeDurable (or a failed step) closes it.
  const OutputFile& Output() const { return out_; }

 private:
  void Fail(SaveStep step, int error);
  void Discard();

  OutputFile out_;
  std::string temporary_;  // empty once placed or removed
  struct stat ours_ {};
  SaveResult result_;
};

// The folder part of `path`, ending with '/'; "./" for a bare name.
std::string FolderOfPath(const std::string& path);

}  // namespace tessaly::platform

/*
 * Writes new content to a temporary file and renames it into place once its metadata, sync, close
 * and identity check have succeeded. Prepare creates and fills the file, Written sets its
 * metadata, MakeDurable syncs and closes it, and Place moves it to its final name. A PreparedSave
 * keeps the temporary name and the file's identity together, so that a failure or its destructor
 * can remove that file; an empty name means nothing is left to remove.
 */
#include "platform/SafeSave.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessaly::platform {
namespace {

constexpr int kMostNames = 9999;

SaveResult FailedAt(SaveStep step, int error) { return {error, step, {}, 0}; }

// An inode number is unique only within its device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still leads to the file we wrote, not to something put there since
// (a link to another file must neither be renamed into place nor removed by us).
int StillOurs(const std::string& name, const struct stat& ours) {
  struct stat atName {};
  if (const int error = LinkStatus(name, atName); error != 0) return error;
  return SameFile(atName, ours) ? 0 : EEXIST;
}

// lstat looks at a link itself, so a link put at the name does not match, even one leading to our
// file.
void RemoveIfOurs(const std::string& name, const struct stat& ours) {
  struct stat atName {};
  if (::lstat(name.c_str(), &atName) == 0 && SameFile(atName, ours)) RemoveFile(name);
}

// Tries names 1, 2, 3 and so on until one is free. Only EEXIST moves on to the next; an empty name
// ends the search early, and the result is then EEXIST.
int CreateTemporary(const std::string& target, const SaveOptions& options, OutputFile& out) {
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string name = options.temporaryName(target, n);
    if (name.empty()) break;
    const int error = out.CreateNew(name, options.newFileMode);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// The owner and group, or, where they may not be given and need not be, as much of
// them as may: the group alone (an owner may give a file to a group of its own).
int SetOwner(OutputFile& out, const FileOwner& owner, bool required) {
  struct stat now {};
  if (const int error = out.Status(now); error != 0) return error;
  // Nothing to change, so no call is made that an unprivileged process might be refused.
  if (now.st_uid == owner.user && now.st_gid == owner.group) return 0;
  const int error = out.SetOwner(owner.user, owner.group);
  if (error != EPERM || required) return error;
  if (now.st_gid == owner.group) return 0;
  // An owner of -1 leaves the user as it is and changes the group alone. A second EPERM is
  // accepted, since this point is reached only when the owner is not required.
  const int groupError = out.SetOwner(static_cast<uid_t>(-1), owner.group);
  return groupError == EPERM ? 0 : groupError;
}

int SetMetadata(OutputFile& out, const SaveOptions& options, SaveStep& step) {
  // `step` is set ahead of each call, so on failure it names the step that was under way.
  step = SaveStep::Owner;
  if (options.owner) {
    if (const int error = SetOwner(out, *options.owner, options.ownerRequired)) return error;
  }
  // After the owner, which clears security.capability; before the mode, since an ACL
  // sets the group bits from its mask and the exact mode then confirms them.
  step = SaveStep::Attributes;
  if (options.attributesOf != nullptr) {
    if (const int error = out.CopyAttributesFrom(*options.attributesOf)) return error;
  }
  // After the owner: giving a file away clears its set-user and set-group bits.
  step = SaveStep::Mode;
  if (options.mode) {
    if (const int error = out.SetPermissions(*options.mode)) return error;
  }
  step = SaveStep::Times;
  if (!options.modified) return 0;
  // UTIME_OMIT leaves the access time alone when only a modification time was given.
  const timespec keep{0, UTIME_OMIT};
  return out.SetTimes(options.accessed.value_or(keep), *options.modified);
}

int RenameOverTarget(const std::string& target, const std::string& temporary, std::string& placed) {
  const int error = RenameReplacing(temporary, target);
  if (error == 0) placed = target;
  return error;
}

}  // namespace

const char* SaveStepName(SaveStep step) {
  switch (step) {
    case SaveStep::Create:
      return "create";
    case SaveStep::Write:
      return "write";
    case SaveStep::Owner:
      return "owner";
    case SaveStep::Attributes:
      return "attributes";
    case SaveStep::Mode:
      return "mode";
    case SaveStep::Times:
      return "times";
    case SaveStep::Sync:
      return "sync";
    case SaveStep::Close:
      return "close";
    case SaveStep::Check:
      return "check";
    case SaveStep::Rename:
      return "rename";
  }
  return "save";
}

std::string SaveResult::Describe() const {
  if (error == 0) return {};
  return std::string(SaveStepName(step)) + ": " + std::strerror(error);
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A bare name lies in the current folder. The slash is kept otherwise: "/a/b" gives "/a/" and
  // "/b" gives "/".
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

SaveResult SaveFileSafely(const std::string& target, const ContentWriter& write,
                          const SaveOptions& options) {
  return PreparedSave::Prepare(target, write, options).Place(target, options);
}

SaveResult FinishSafeSave(OutputFile& out, const std::string& target, const SaveOptions& options) {
  return PreparedSave::Written(std::move(out), options).Place(target, options);
}

PreparedSave PreparedSave::Prepare(const std::string& target, const ContentWriter& write,
                                   const SaveOptions& options) {
  PreparedSave save;
  OutputFile out;
  if (const int error = CreateTemporary(target, options, out); error != 0) {
    save.Fail(SaveStep::Create, error);
    return save;
  }
  // Known before the writer runs, which may close the file.
  struct stat ours {};
  const bool known = out.Status(ours) == 0;
  if (const int error = write(out); error != 0) {
    const std::string temporary = out.Path();
    if (out.IsOpen()) out.Close();
    // Without a status to compare with, the file at the name cannot be shown to be ours and is
    // left there.
    if (known) RemoveIfOurs(temporary, ours);
    save.Fail(SaveStep::Write, error);
    return save;
  }
  return Written(std::move(out), options);
}

// Takes over a file whose content is complete. It must still be open, because its status and
// metadata go through the descriptor.
PreparedSave PreparedSave::Written(OutputFile out, const SaveOptions& options) {
  PreparedSave save;
  if (const int error = out.Status(save.ours_); error != 0) {
    out.Close();
    save.Fail(SaveStep::Check, error);
    return save;
  }
  // From here on Discard has both the name and the identity, so a failure while setting metadata
  // removes the file.
  save.temporary_ = out.Path();
  save.out_ = std::move(out);
  SaveStep step = SaveStep::Owner;
  if (const int error = SetMetadata(save.out_, options, step); error != 0) save.Fail(step, error);
  return save;
}

// The name is exchanged for an empty one because a moved-from string need not be empty; the
// destructor of `other` could otherwise remove the file now held here.
PreparedSave::PreparedSave(PreparedSave&& other) noexcept
    : out_(std::move(other.out_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      ours_(other.ours_),
      result_(std::move(other.result_)) {}

PreparedSave& PreparedSave::operator=(PreparedSave&& other) noexcept {
  if (this != &other) {
    // The file held so far must go first, as its name is about to be overwritten.
    Discard();
    out_ = std::move(other.out_);
    temporary_ = std::exchange(other.temporary_, std::string());
    ours_ = other.ours_;
    result_ = std::move(other.result_);
  }
  return *this;
}

PreparedSave::~PreparedSave() { Discard(); }

// A close error is ignored, as the file is being given up. Calling this again does nothing more: a
// closed file and an empty name are both skipped.
void PreparedSave::Discard() {
  if (out_.IsOpen()) out_.Close();
  if (!temporary_.empty()) RemoveIfOurs(temporary_, ours_);
  temporary_.clear();
}

void PreparedSave::Fail(SaveStep step, int error) {
  Discard();
  result_ = FailedAt(step, error);
}

void PreparedSave::MakeDurable() {
  // A second call finds the file closed and returns here, so Place can call this whether or not it
  // ran before.
  if (Failed() || !out_.IsOpen()) return;
  // The sync must come before the rename, or a crash could leave the target name on a file whose
  // data never reached the disk.
  if (const int error = out_.Sync(); error != 0) return Fail(SaveStep::Sync, error);
  if (const int error = out_.Close(); error != 0) return Fail(SaveStep::Close, error);
}

SaveResult PreparedSave::Place(const std::string& target, const SaveOptions& options) {
  MakeDurable();
  if (Failed()) return result_;
  // The caller can still refuse here: the new file is complete and closed, and the target has not
  // been touched.
  if (options.beforeRename) {
    if (const int error = options.beforeRename(); error != 0) {
      Fail(SaveStep::Check, error);
      return result_;
    }
  }
  // Done after the caller's hook, during which the name may have come to lead elsewhere.
  if (const int error = StillOurs(temporary_, ours_); error != 0) {
    Fail(SaveStep::Check, error);
    return result_;
  }
  SaveResult result;
  // A `place` callback chooses the final name itself and must report it in `placed`, from which
  // the folder to sync is taken.
  const int error = options.place ? options.place(temporary_, result.placed)
                                  : RenameOverTarget(target, temporary_, result.placed);
  if (error != 0) {
    Fail(SaveStep::Rename, error);
    return result_;
  }
  // The name is no longer this save's, so Discard must not act on it.
  temporary_.clear();
  const std::string folder = FolderOfPath(result.placed);
  if (options.deferFolderSync) {
    options.deferFolderSync(folder);
  } else {
    // Kept apart from `error`, because the new file is already in place and the save counts as
    // done.
    result.folderSyncError = SyncDirectory(folder);
  }
  result_ = result;
  return result;
}

}  // namespace tessaly::platform

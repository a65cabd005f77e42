#pragma once
// File operations through which every write of the program passes (the engines'
// save, the settings file, the file steps of a changed workbook).
//
// Each call returns 0 on success or the errno value of the failure; nothing throws.
// Tests can make the Nth call from now fail with a chosen errno (ENOSPC, EIO, EACCES...)
// to prove that a failure at any step leaves the user's files whole.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WholeFileBuffer.h"

namespace tessaly::platform {

class InputFile;

// A file opened for writing. It is created new (never replaces an existing file) and
// is closed by the destructor if the caller did not close it; it is never removed
// behind the caller's back.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Creates `path` exclusively (EEXIST when something is there, a dangling link included).
  // Private by default: a new file may hold a private workbook's content before its
  // owner's permission bits are given to it.
  int CreateNew(const std::string& path, mode_t mode = 0600);
  // Opens a regular file this program has just written at `path` (never through a link,
  // never blocking), so that its metadata can be set on the descriptor.
  int OpenWritten(const std::string& path);
  // Writes all of `data`, retrying short writes.
  int Write(const void* data, std::size_t size);
  int Write(std::string_view data) { return Write(data.data(), data.size()); }
  // Reads back `size` bytes at `offset` of what was written (the file is open for
  // reading too, so a save can check its result without opening the path again).
  int ReadAt(std::uint64_t offset, void* out, std::size_t size) const;
  // The same, but a small file is read back whole by the first such read after the last
  // write and every later one is served from memory: one read of the finished file serves
  // every check of it and its digest. Safe to call from several threads at once.
  int ReadBackAt(std::uint64_t offset, void* out, std::size_t size) const;
  // The whole file as read back (read now if not yet); null when it is too large to hold
  // or cannot be read whole. Valid until the next write.
  const std::vector<unsigned char>* ReadBackWhole() const;
  // Flushes the file's data and metadata to the device.
  int Sync();
  // Mode and owner are set on the open file, never by path: whatever another program
  // puts at the path meanwhile (a link to somebody's file) is not touched.
  int SetPermissions(mode_t mode);
  int SetOwner(uid_t user, gid_t group);
  // The extended attributes of `from` (ACLs included), those this file accepts.
  int CopyAttributesFrom(const InputFile& from);
  // Access and modification time, to the nanosecond.
  int SetTimes(const timespec& accessed, const timespec& modified);
  // The status of the open file itself.
  int Status(struct stat& info) const;
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Bytes written so far.
  std::size_t Size() const { return size_; }
  // `told` hears the bytes written so far after every write from now on (on the
  // writer's thread); an empty one ends that.
  void TellWrites(std::function<void(std::size_t written)> told) { told_ = std::move(told); }
  // A second descriptor of the file, for reading it on another thread; -1 with errno set.
  int DuplicateDescriptor() const;

 private:
  // A buffer for the read-back of the file just opened (none left in a moved-from file).
  void FreshReadBack();
  // Starts the disk writing what a large file has been given so far, every few MiB,
  // without waiting: it writes while the rest is made and checked, and the sync that
  // makes the file durable has little left to wait for.
  void HandToDisk();

  int fd_ = -1;
  std::string path_;
  std::size_t size_ = 0;
  std::size_t handedToDisk_ = 0;  // bytes whose writing was started
  std::function<void(std::size_t)> told_;
  std::unique_ptr<WholeFileBuffer> readBack_ = std::make_unique<WholeFileBuffer>();
};

// Renames `from` over `to` in one atomic step (`to` may exist and is replaced).
int RenameReplacing(const std::string& from, const std::string& to);
// Renames `from` to `to` only when nothing is at `to` (EEXIST otherwise).
int RenameNoReplace(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
// Creates one folder level; EEXIST when something is there already.
int MakeDirectory(const std::string& path, mode_t mode = 0755);
// Syncs a folder so that a rename or a new entry in it survives a crash.
int SyncDirectory(const std::string& path);
// The sync alone, for a call already counted where it was asked for (see SideWork).
int SyncDirectoryUncounted(const std::string& path);
// The status of what `path` names: FileStatus follows links, LinkStatus looks at a link
// itself.
int FileStatus(const std::string& path, struct stat& info);
int LinkStatus(const std::string& path, struct stat& info);
// The absolute path `path` leads to, every link resolved.
int ResolvePath(const std::string& path, std::string& resolved);
class InputFile;
// Writes the whole of `from` into `to` (a writer for a safe save of a copy).
int CopyContent(const InputFile& from, OutputFile& to);
// Copies the bytes of `from` (a regular file, opened without blocking) to a new file
// `to` (created exclusively), gives it `mode` on its descriptor and syncs it.
// A partial copy is removed again.
int CopyToNewFile(const std::string& from, const std::string& to, mode_t mode = 0600);

// Failure injection for tests. Calls are counted from the last Reset; the call whose
// number equals `nth` (1-based) fails with `error` and does nothing. 0 disables it.
namespace fault {
void FailAtCall(long nth, int error);
// The same, but a failing Write stores the first half of its bytes before it fails, as a
// disk that fills up in the middle of a write does.
void FailAtCallPartway(long nth, int error);
void Reset();
// Calls made since the last Reset (lets a test try every step in turn).
long CallCount();
// While on, every call is also recorded as "<operation> <path>" (such as
// "SyncDirectory /tmp/x/"), so a test can show which steps a run made.
void RecordCalls(bool on);
// A device that lies: from the `nth` call on (counted like FailAtCall), every Write
// reports success but stores its bytes altered: Drop leaves the last byte of each write
// out, Flip inverts one bit of it. 0 disables it; Reset clears it too. Shows that the
// checks of what a save wrote catch what the writes themselves did not report. With
// `last`, the calls after that one are honest again, so a lie can hit one piece alone.
enum class Lie { Drop, Flip };
void LieFromCall(long nth, Lie how, long last = 0);
std::vector<std::string> RecordedCalls();
// Runs `hook` with the operation's name and path just before each call does its work, as another
// program racing the steps would; an empty hook ends it, and so does Reset.
using CallHook = std::function<void(const std::string& operation, const std::string& path)>;
void BeforeEachCall(CallHook hook);
}  // namespace fault

}  // namespace tessaly::platform

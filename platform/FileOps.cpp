/*
 * Wraps POSIX file calls so that they answer 0 or an errno, and passes those that change or look
 * up files through one process-wide counter where tests can record, hook or fail them. An
 * OutputFile owns one descriptor from CreateNew or OpenWritten until Close; its writes advance a
 * running size, drop the read-back buffer and start writeback early. Content becomes durable with
 * Sync, and a new or changed name with SyncDirectory on its folder. The fault settings are shared
 * by all threads and last until they are set again or Reset.
 */
#include "platform/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ExtendedAttributes.h"
#include "platform/FaultPoint.h"
#include "platform/InputFile.h"

namespace tessaly::platform {
namespace {

std::atomic<long> g_calls{0};
// Counted from 1; 0 means that no call fails.
std::atomic<long> g_failAt{0};
std::atomic<int> g_failError{0};
std::atomic<bool> g_failPartway{false};

std::atomic<long> g_lieFrom{0};
// The last call to lie in; 0 leaves the range open-ended.
std::atomic<long> g_lieTo{0};
std::atomic<int> g_lieHow{0};
std::atomic<bool> g_recording{false};
std::mutex g_recordMutex;
std::vector<std::string> g_recorded;
std::mutex g_hookMutex;
fault::CallHook g_hook;

void RunHook(const char* operation, const std::string& path) {
  fault::CallHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Copied under the lock but run outside it, so that a hook may call BeforeEachCall without
    // deadlock.
    hook = g_hook;
  }
  if (hook) hook(operation, path);
}

void Record(const char* operation, const std::string& path) {
  if (!g_recording.load()) return;
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_recorded.push_back(std::string(operation) + " " + path);
}

// Counts one operation; returns the injected errno when this one is to fail, else 0.
int CountCall(const char* operation = "", const std::string& path = std::string()) {
  Record(operation, path);
  RunHook(operation, path);
  // Counted after the hook ran: a hook that sets the count to zero makes this very call number 1.
  const long n = ++g_calls;
  const long at = g_failAt.load();
  return (at != 0 && n == at) ? g_failError.load() : 0;
}

// Keeps a failure from being answered as 0, which callers read as success.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// A short write carries on with the rest. On an error, part of the data may already be in the
// file.
int WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoOr(EIO);
    // No progress and no error: given up, as trying again could loop forever.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int FaultPoint(const char* operation, const std::string& path) {
  return CountCall(operation, path);
}

namespace fault {
void FailAtCall(long nth, int error) {
  g_calls = 0;
  g_failError = error;
  g_failPartway = false;
  // Armed last, once the error and the zeroed count are in place.
  g_failAt = nth;
}
void FailAtCallPartway(long nth, int error) {
  FailAtCall(nth, error);
  // Set after FailAtCall, which clears it.
  g_failPartway = true;
}
// Recording is left as it is; only RecordCalls switches it.
void Reset() {
  g_lieFrom = 0;
  g_lieTo = 0;
  g_calls = 0;
  g_failAt = 0;
  g_failError = 0;
  g_failPartway = false;
  BeforeEachCall(nullptr);
}
long CallCount() { return g_calls.load(); }
void LieFromCall(long nth, Lie how, long last) {
  g_calls = 0;
  g_lieHow = static_cast<int>(how);
  g_lieTo = last;
  g_lieFrom = nth;
}
void RecordCalls(bool on) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // Cleared when switched off as well, so RecordedCalls must be asked before that.
  g_recorded.clear();
  g_recording = on;
}
std::vector<std::string> RecordedCalls() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_recorded;
}
void BeforeEachCall(CallHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}
}  // namespace fault

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      size_(other.size_),
      handedToDisk_(other.handedToDisk_),
      told_(std::move(other.told_)),
      readBack_(std::move(other.readBack_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The result of this close is lost; a caller who needs it calls Close before assigning.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    handedToDisk_ = other.handedToDisk_;
    told_ = std::move(other.told_);
    readBack_ = std::move(other.readBack_);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Called whenever a file is opened, so that nothing buffered from an earlier file is taken for the
// new one's content.
void OutputFile::FreshReadBack() {
  if (readBack_) {
    readBack_->Forget();
  } else {
    readBack_ = std::make_unique<WholeFileBuffer>();
  }
}

int OutputFile::CreateNew(const std::string& path, mode_t mode) {
  if (fd_ >= 0) return EBUSY;
  if (int injected = CountCall("CreateNew", path)) return injected;
  // O_EXCL makes an existing name, even a dangling link, fail with EEXIST. Reading is asked for
  // too, because ReadAt uses the same descriptor.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return ErrnoOr(EIO);
  fd_ = fd;
  path_ = path;
  size_ = 0;
  handedToDisk_ = 0;
  FreshReadBack();
  return 0;
}

int OutputFile::OpenWritten(const std::string& path) {
  if (fd_ >= 0) return EBUSY;
  if (int injected = CountCall("OpenWritten", path)) return injected;
  // O_NONBLOCK keeps a FIFO at the path from holding up the open; the check below then turns it
  // down.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ErrnoOr(EIO);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  fd_ = fd;
  path_ = path;
  size_ = static_cast<std::size_t>(info.st_size);
  // What the file already holds is not handed to the disk again.
  handedToDisk_ = size_;
  FreshReadBack();
  return 0;
}

int OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  const char* bytes = static_cast<const char*>(data);
  if (int injected = CountCall("Write", path_)) {
    // A partway failure of a 10-byte write leaves 5 bytes in the file and adds 5 to the size, yet
    // still answers the injected error.
    if (g_failPartway.load() && WriteAll(fd_, bytes, size / 2) == 0) size_ += size / 2;
    if (readBack_) readBack_->Forget();
    return injected;
  }
  // Forgotten before the bytes change, so that a read-back cannot answer with the content from
  // before this write.
  if (readBack_) readBack_->Forget();
  const long lieFrom = g_lieFrom.load(), lieTo = g_lieTo.load(), call = g_calls.load();
  // The count now stands at this write's own number. With a range of 3 to 5, writes that are calls
  // 3, 4 or 5 are altered; other operations use up numbers but stay truthful.
  if (lieFrom != 0 && call >= lieFrom && (lieTo == 0 || call <= lieTo) && size > 0) {
    std::string altered(bytes, size);
    if (static_cast<fault::Lie>(g_lieHow.load()) == fault::Lie::Drop) {
      altered.pop_back();
    } else {
      // Flips one bit of the middle byte, index 2 of 4, so the length stays right and only the
      // content differs.
      altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x10);
    }
    const int error = WriteAll(fd_, altered.data(), altered.size());
    // The full size is added even when a byte was dropped, so reading back to the recorded end
    // runs into the end of the file and fails.
    if (error == 0) size_ += size;  // what a lying device reports
    if (error == 0 && told_) told_(size_);
    return error;
  }
  const int error = WriteAll(fd_, bytes, size);
  if (error == 0) {
    // The size grows first, since both the writeback step and told_ work from the new total.
    size_ += size;
    HandToDisk();
    if (told_) told_(size_);
  }
  return error;
}

// The caller owns the duplicate and must close it. It shares the file offset with this file, and
// failure is told by -1 and errno rather than by a returned error.
int OutputFile::DuplicateDescriptor() const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void OutputFile::HandToDisk() {
  constexpr std::size_t kStep = 2 << 20;
  // Waits for 2 MiB to gather: of two 1 MiB writes the first does nothing here and the second
  // hands over both.
  if (size_ - handedToDisk_ < kStep) return;
  // Only a hint: whether the pages reach the disk is the sync's to say.
  ::sync_file_range(fd_, static_cast<off_t>(handedToDisk_),
                    static_cast<off_t>(size_ - handedToDisk_), SYNC_FILE_RANGE_WRITE);
  handedToDisk_ = size_;
}

// Reads by position and leaves the file offset alone, so writing continues where it stopped. Fewer
// bytes than asked for is an error, EIO, and `out` may then be partly filled.
int OutputFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (fd_ < 0) return EBADF;
  char* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoOr(EIO);
    if (n == 0) return EIO;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Goes through the read-back buffer, which fetches with ReadAt; without a buffer the file is read
// directly.
int OutputFile::ReadBackAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (!readBack_) return ReadAt(offset, out, size);
  return readBack_->ReadAt(
      size_, offset, out, size,
      [this](std::uint64_t at, void* to, std::size_t n) { return ReadAt(at, to, n); });
}

const std::vector<unsigned char>* OutputFile::ReadBackWhole() const {
  if (!readBack_) return nullptr;
  return readBack_->Whole(
      size_, [this](std::uint64_t at, void* to, std::size_t n) { return ReadAt(at, to, n); });
}

int OutputFile::Sync() {
  if (fd_ < 0) return EBADF;
  if (int injected = CountCall("Sync", path_)) return injected;
  return ::fsync(fd_) == 0 ? 0 : ErrnoOr(EIO);
}

int OutputFile::SetPermissions(mode_t mode) {
  if (fd_ < 0) return EBADF;
  if (int injected = CountCall("SetPermissions", path_)) return injected;
  return ::fchmod(fd_, mode) == 0 ? 0 : ErrnoOr(EIO);
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so permissions that carry
// them must be set afterwards.
int OutputFile::SetOwner(uid_t user, gid_t group) {
  if (fd_ < 0) return EBADF;
  if (int injected = CountCall("SetOwner", path_)) return injected;
  return ::fchown(fd_, user, group) == 0 ? 0 : ErrnoOr(EIO);
}

int OutputFile::CopyAttributesFrom(const InputFile& from) {
  if (fd_ < 0) return EBADF;
  if (int injected = CountCall("CopyAttributes", path_)) return injected;
  return CopyExtendedAttributes(from.Descriptor(), fd_);
}

// A later Write would move the modification time again, so this belongs after the last one.
int OutputFile::SetTimes(const timespec& accessed, const timespec& modified) {
  if (fd_ < 0) return EBADF;
  if (int injected = CountCall("SetTimes", path_)) return injected;
  const timespec times[2] = {accessed, modified};
  return ::futimens(fd_, times) == 0 ? 0 : ErrnoOr(EIO);
}

int OutputFile::Status(struct stat& info) const {
  if (fd_ < 0) return EBADF;
  return ::fstat(fd_, &info) == 0 ? 0 : ErrnoOr(EIO);
}

int OutputFile::Close() {
  if (fd_ < 0) return EBADF;
  // Given up before anything can fail: the file counts as closed whatever the answer, and the
  // destructor cannot close the descriptor twice. An injected failure still closes it.
  const int fd = std::exchange(fd_, -1);
  if (int injected = CountCall("Close", path_)) {
    ::close(fd);
    return injected;
  }
  return ::close(fd) == 0 ? 0 : ErrnoOr(EIO);
}

// Both paths must be on one file system; otherwise rename fails with EXDEV.
int RenameReplacing(const std::string& from, const std::string& to) {
  if (int injected = CountCall("RenameReplacing", from + " -> " + to)) return injected;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : ErrnoOr(EIO);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (int injected = CountCall("RenameNoReplace", from + " -> " + to)) return injected;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // An existing target (EEXIST) is answered here; only a missing feature leads on to the link.
  if (errno != EINVAL && errno != ENOSYS) return ErrnoOr(EIO);
  // File systems without RENAME_NOREPLACE: a hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return ErrnoOr(EIO);
  if (::unlink(from.c_str()) != 0) {
    // Both names exist at this point. The new one is taken back so that the file stays under its
    // old name, and the error is saved first because that unlink may change errno.
    const int error = ErrnoOr(EIO);
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

int RemoveFile(const std::string& path) {
  if (int injected = CountCall("RemoveFile", path)) return injected;
  return ::unlink(path.c_str()) == 0 ? 0 : ErrnoOr(EIO);
}

int MakeDirectory(const std::string& path, mode_t mode) {
  if (int injected = CountCall("MakeDirectory", path)) return injected;
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : ErrnoOr(EIO);
}

int SyncDirectory(const std::string& path) {
  if (int injected = CountCall("SyncDirectory", path)) return injected;
  return SyncDirectoryUncounted(path);
}

// Does the work without taking a call number, so it neither shifts the count nor meets an injected
// failure.
int SyncDirectoryUncounted(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoOr(EIO);
  const int result = ::fsync(fd) == 0 ? 0 : ErrnoOr(EIO);
  ::close(fd);
  return result;
}

int FileStatus(const std::string& path, struct stat& info) {
  if (int injected = CountCall("FileStatus", path)) return injected;
  return ::stat(path.c_str(), &info) == 0 ? 0 : ErrnoOr(EIO);
}

// Describes a link itself, where FileStatus describes what it leads to.
int LinkStatus(const std::string& path, struct stat& info) {
  if (int injected = CountCall("LinkStatus", path)) return injected;
  return ::lstat(path.c_str(), &info) == 0 ? 0 : ErrnoOr(EIO);
}

int ResolvePath(const std::string& path, std::string& resolved) {
  if (int injected = CountCall("ResolvePath", path)) return injected;
  // Every part of the path must exist. The result is allocated by realpath, hence the copy and the
  // free; on failure `resolved` is untouched.
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return ErrnoOr(EIO);
  resolved = full;
  std::free(full);
  return 0;
}

int CopyContent(const InputFile& from, OutputFile& to) {
  constexpr std::uint64_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk);
  // A 2.5 MiB source takes three writes, of 1, 1 and 0.5 MiB, each counted as a call of its own;
  // an empty one takes none and succeeds.
  for (std::uint64_t offset = 0; offset < from.Size(); offset += kChunk) {
    const std::size_t n = static_cast<std::size_t>(std::min(kChunk, from.Size() - offset));
    if (const int error = from.ReadAt(offset, buffer.data(), n); error != 0) return error;
    if (const int error = to.Write(buffer.data(), n); error != 0) return error;
  }
  return 0;
}

int CopyToNewFile(const std::string& from, const std::string& to, mode_t mode) {
  std::shared_ptr<InputFile> in;
  if (const int error = InputFile::Open(from, in); error != 0) return error;
  OutputFile out;
  int error = out.CreateNew(to, mode);
  // Returns before the cleanup below, so a file that already stood at `to` is not removed.
  if (error != 0) return error;
  error = CopyContent(*in, out);
  // The mode given at creation was cut by the umask; this sets it in full.
  if (error == 0) error = out.SetPermissions(mode);
  if (error == 0) error = out.Sync();
  // Closed after a failure too, but the earlier error is the one answered.
  const int closeError = out.Close();
  if (error == 0) error = closeError;
  // Removes the partial copy directly, uncounted, so that an injected failure cannot leave it
  // behind.
  if (error != 0) ::unlink(to.c_str());
  return error;
}

}  // namespace tessaly::platform

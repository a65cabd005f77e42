#pragma once
// What tells the file a run saved from any later version: its size, modification time and
// SHA-256, taken right after the save and kept in the run's journal.

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/GrowingFileReader.h"

namespace tessaly::platform {
class OutputFile;
}

namespace tessaly::batch {

struct SavedFile {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  std::string sha256;           // lower-case hex
  friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

// The file at `path` (links followed) as it is now; nullopt when it cannot be read whole.
std::optional<SavedFile> SavedFileAt(const std::string& path);
// The file just written through `file`, read back through its own descriptor (from the
// bytes its checks read back when they are still held), last modified at `modified`;
// nullopt when it cannot be read whole.
std::optional<SavedFile> SavedFileOf(const platform::OutputFile& file, const timespec& modified);

// The same for a large file, hashed as it is written, on a thread of its own: the hash is
// ready about when the writer's own check of the file is done, rather than after it.
class GrowingFileDigest {
 public:
  // Follows `file` from its start (see platform::GrowingFileReader).
  explicit GrowingFileDigest(platform::OutputFile& file);
  ~GrowingFileDigest();
  // The file's first `size` bytes, last modified at `modified`; nullopt when they cannot
  // be read whole.
  std::optional<SavedFile> Of(std::uint64_t size, const timespec& modified);

 private:
  struct Hash;
  std::unique_ptr<Hash> hash_;
  platform::GrowingFileReader reader_;
};

}  // namespace tessaly::batch

/*
 * Takes a file's size, modification time and SHA-256 as one record, from a path, from a file just
 * written, or from one still growing. All three ways end in Saved, which turns a missing digest
 * into nullopt so that no half-filled record gets out. GrowingFileDigest feeds its hash through
 * the reader's callback and closes it in Of; the other two hash once the file is there.
 */
#include "batch/SavedFile.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/FileOps.h"
#include "platform/InputFile.h"

namespace tessaly::batch {
namespace {

// Reads exactly `size` bytes at `offset`: 0 or an errno value.
using ReadFunction = std::function<int(std::uint64_t offset, void* out, std::size_t size)>;

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

// Nettle resets the context as it hands out the digest, so a context gives the digest of its data
// only once.
std::string HexOfDigest(sha256_ctx& context) {
  unsigned char hash[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, hash);
  return Hex(hash, SHA256_DIGEST_SIZE);
}

std::string Sha256OfBytes(const unsigned char* bytes, std::size_t size) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, size, bytes);
  return HexOfDigest(context);
}

// A file too large to hold is read in pieces.
std::optional<std::string> Sha256OfFile(std::uint64_t size, const ReadFunction& read) {
  sha256_ctx context;
  sha256_init(&context);
  // At most 1 MiB: a file of 2.5 MiB is read as 1, 1 and 0.5 MiB. For size 0 the buffer is empty
  // and the loop never runs, which gives the digest of no bytes.
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    if (read(at, buffer.data(), n) != 0) return std::nullopt;
    sha256_update(&context, n, buffer.data());
    at += n;
  }
  return HexOfDigest(context);
}

std::optional<SavedFile> Saved(std::uint64_t size, const timespec& modified,
                               std::optional<std::string> sha256) {
  if (!sha256) return std::nullopt;
  SavedFile saved;
  saved.size = size;
  // Widened before the multiplication to compute in 64 bits; 2 s and 5 ns give 2000000005.
  saved.modifiedNs = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  saved.sha256 = std::move(*sha256);
  return saved;
}

}  // namespace

struct GrowingFileDigest::Hash {
  Hash() { sha256_init(&context); }
  sha256_ctx context;
};

// The callback holds a bare pointer into hash_, so hash_ must stay declared before reader_: it is
// then built first and destroyed last.
GrowingFileDigest::GrowingFileDigest(platform::OutputFile& file)
    : hash_(std::make_unique<Hash>()),
      reader_(file, [hash = hash_.get()](const unsigned char* bytes, std::size_t size) {
        sha256_update(&hash->context, size, bytes);
      }) {}

// Defined here because unique_ptr needs the complete Hash to delete it.
GrowingFileDigest::~GrowingFileDigest() = default;

std::optional<SavedFile> GrowingFileDigest::Of(std::uint64_t size, const timespec& modified) {
  // The digest may be taken only after the reader has delivered all `size` bytes.
  if (reader_.ReadUpTo(size) != 0) return std::nullopt;
  return Saved(size, modified, HexOfDigest(hash_->context));
}

std::optional<SavedFile> SavedFileAt(const std::string& path) {
  std::shared_ptr<platform::InputFile> file;
  if (platform::InputFile::Open(path, file) != 0) return std::nullopt;
  const auto read = [&file](std::uint64_t at, void* out, std::size_t n) {
    return file->ReadAt(at, out, n);
  };
  // Size, time and bytes come from one open file, so a rename over the path meanwhile cannot mix
  // two files.
  return Saved(file->Size(), file->Status().st_mtim, Sha256OfFile(file->Size(), read));
}

std::optional<SavedFile> SavedFileOf(const platform::OutputFile& file, const timespec& modified) {
  const std::uint64_t size = file.Size();
  if (const std::vector<unsigned char>* whole = file.ReadBackWhole())
    return Saved(size, modified, Sha256OfBytes(whole->data(), whole->size()));
  const auto read = [&file](std::uint64_t at, void* out, std::size_t n) {
    return file.ReadAt(at, out, n);
  };
  return Saved(size, modified, Sha256OfFile(size, read));
}

}  // namespace tessaly::batch

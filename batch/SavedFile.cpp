#include "batch/SavedFile.h"

#include <openssl/evp.h>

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

// Fetched once: the implicit fetch of EVP_sha256() on every digest takes the provider
// store's write lock, and workers hashing side by side then queue on it.
const EVP_MD* Sha256() {
  static const EVP_MD* const fetched = [] {
    const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md != nullptr ? md : EVP_sha256();
  }();
  return fetched;
}

std::optional<std::string> Sha256OfBytes(const unsigned char* bytes, std::size_t size) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(bytes, size, hash, &length, Sha256(), nullptr) != 1) return std::nullopt;
  return Hex(hash, length);
}

// A file too large to hold is read in pieces.
std::optional<std::string> Sha256OfFile(std::uint64_t size, const ReadFunction& read) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                       &EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), Sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    if (read(at, buffer.data(), n) != 0 || EVP_DigestUpdate(digest.get(), buffer.data(), n) != 1)
      return std::nullopt;
    at += n;
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(digest.get(), hash, &length) != 1) return std::nullopt;
  return Hex(hash, length);
}

std::optional<SavedFile> Saved(std::uint64_t size, const timespec& modified,
                               std::optional<std::string> sha256) {
  if (!sha256) return std::nullopt;
  SavedFile saved;
  saved.size = size;
  saved.modifiedNs = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  saved.sha256 = std::move(*sha256);
  return saved;
}

}  // namespace

struct GrowingFileDigest::Hash {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free};
  bool good = context && EVP_DigestInit_ex(context.get(), Sha256(), nullptr) == 1;
};

GrowingFileDigest::GrowingFileDigest(platform::OutputFile& file)
    : hash_(std::make_unique<Hash>()),
      reader_(file, [hash = hash_.get()](const unsigned char* bytes, std::size_t size) {
        if (hash->good) hash->good = EVP_DigestUpdate(hash->context.get(), bytes, size) == 1;
      }) {}

GrowingFileDigest::~GrowingFileDigest() = default;

std::optional<SavedFile> GrowingFileDigest::Of(std::uint64_t size, const timespec& modified) {
  if (reader_.ReadUpTo(size) != 0 || !hash_->good) return std::nullopt;
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(hash_->context.get(), hash, &length) != 1) return std::nullopt;
  return Saved(size, modified, Hex(hash, length));
}

std::optional<SavedFile> SavedFileAt(const std::string& path) {
  std::shared_ptr<platform::InputFile> file;
  if (platform::InputFile::Open(path, file) != 0) return std::nullopt;
  const auto read = [&file](std::uint64_t at, void* out, std::size_t n) {
    return file->ReadAt(at, out, n);
  };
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

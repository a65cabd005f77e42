#include "batch/SavedFile.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/InputFile.h"

namespace tessaly::batch {
namespace {

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::optional<SavedFile> SavedFileAt(const std::string& path) {
  std::shared_ptr<platform::InputFile> file;
  if (platform::InputFile::Open(path, file) != 0) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                       &EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  const std::uint64_t size = file->Size();
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    if (file->ReadAt(at, buffer.data(), n) != 0 ||
        EVP_DigestUpdate(digest.get(), buffer.data(), n) != 1)
      return std::nullopt;
    at += n;
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(digest.get(), hash, &length) != 1) return std::nullopt;
  SavedFile saved;
  saved.size = size;
  saved.modifiedNs = static_cast<std::int64_t>(file->Status().st_mtim.tv_sec) * 1000000000 +
                     file->Status().st_mtim.tv_nsec;
  saved.sha256 = Hex(hash, length);
  return saved;
}

}  // namespace tessaly::batch

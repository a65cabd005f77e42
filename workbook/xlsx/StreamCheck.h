#pragma once
// The read-back check of a deflated entry: its compressed bytes, as the file gives them
// back, inflated again to the content's size and CRC-32.

#include <cstdint>
#include <memory>
#include <string_view>

#include "workbook/xlsx/ZipWriter.h"

struct inflate_state;

namespace tessaly::workbook::xlsx {

// Inflates a raw deflate stream fed in pieces, with ISA-L's inflater (two to three times
// as fast as zlib's; this pass needs no block boundaries, only the bytes).
class StreamCheck {
 public:
  // `content` (may be null) is fed the inflated content as it comes.
  explicit StreamCheck(std::shared_ptr<ContentCheck> content);
  ~StreamCheck();
  StreamCheck(const StreamCheck&) = delete;
  StreamCheck& operator=(const StreamCheck&) = delete;

  // False once the stream is found broken, or bytes follow its end.
  bool Feed(std::string_view compressed);
  // True when the stream ended and gave back `size` bytes with CRC-32 `crc`.
  bool Gave(std::uint64_t size, std::uint32_t crc) const;
  // Once the stream has ended: whether its content passed the content check.
  bool ContentPassed();

 private:
  std::uint64_t Unused() const;

  std::unique_ptr<inflate_state> z_;
  std::shared_ptr<ContentCheck> content_;
  bool contentRefused_ = false;
  bool failed_ = false;
  bool ended_ = false;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::unique_ptr<char[]> out_;
};

}  // namespace tessaly::workbook::xlsx

#include "workbook/xlsx/StreamCheck.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kOut = 64u << 10;

}  // namespace

StreamCheck::StreamCheck(std::shared_ptr<ContentCheck> content)
    : z_(std::make_unique<inflate_state>()),
      content_(std::move(content)),
      out_(std::make_unique<char[]>(kOut)) {
  isal_inflate_init(z_.get());
  z_->crc_flag = ISAL_DEFLATE;  // a raw stream; the CRC is the zip one, computed here
}

StreamCheck::~StreamCheck() = default;

bool StreamCheck::Feed(std::string_view compressed) {
  if (failed_) return false;
  if (ended_) return compressed.empty() || (failed_ = true, false);  // nothing may follow the end
  z_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data()));
  z_->avail_in = static_cast<std::uint32_t>(compressed.size());
  do {
    z_->next_out = reinterpret_cast<std::uint8_t*>(out_.get());
    z_->avail_out = static_cast<std::uint32_t>(kOut);
    const int rc = isal_inflate(z_.get());
    if (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT && rc != ISAL_OUT_OVERFLOW)
      return failed_ = true, false;
    const std::size_t n = kOut - z_->avail_out;
    crc_ = Crc32(crc_, out_.get(), n);
    size_ += n;
    // A refusal of the content is told at the end; the stream is still read through.
    if (content_ && !contentRefused_ && n > 0)
      contentRefused_ = !content_->feed(std::string_view(out_.get(), n));
    ended_ = z_->block_state == ISAL_BLOCK_FINISH;
    if (ended_) return Unused() == 0 || (failed_ = true, false);
  } while (z_->avail_in > 0 || z_->avail_out == 0);
  return true;
}

// The bytes given that the ended stream did not use: those not taken, and those the
// inflater took ahead into its bit buffer (past the last byte's padding).
std::uint64_t StreamCheck::Unused() const {
  return z_->avail_in + static_cast<std::uint64_t>(std::max(z_->read_in_length, 0) / 8);
}

bool StreamCheck::Gave(std::uint64_t size, std::uint32_t crc) const {
  return !failed_ && ended_ && size_ == size && crc_ == crc;
}

bool StreamCheck::ContentPassed() { return !content_ || (!contentRefused_ && content_->finish()); }

}  // namespace tessaly::workbook::xlsx

#include "workbook/xlsx/DeflateSplice.h"

#include <algorithm>
#include <string>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kFlushAt = 256u << 10;
constexpr std::size_t kReadChunk = 256u << 10;

// Deflate output, least significant bit first, joined at any bit position.
class BitWriter {
 public:
  explicit BitWriter(const CompressedSink& sink) : sink_(sink) { buffer_.reserve(kFlushAt + 16); }

  bool PutBits(std::uint32_t value, int count) {
    acc_ |= static_cast<std::uint64_t>(value) << accBits_;
    accBits_ += count;
    while (accBits_ >= 8) {
      buffer_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      accBits_ -= 8;
    }
    return buffer_.size() < kFlushAt || Flush();
  }
  // Whole bytes, only while the output is at a byte boundary.
  bool PutAlignedBytes(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() < kFlushAt || Flush();
  }
  // Hands the bits of the unfinished byte to a deflater (deflatePrime), leaving the
  // output at a byte boundary.
  std::pair<int, int> TakePendingBits() {
    const std::pair<int, int> pending{accBits_, static_cast<int>(acc_)};
    acc_ = 0;
    accBits_ = 0;
    return pending;
  }
  bool Aligned() const { return accBits_ == 0; }
  // Pads the last byte with zero bits and passes everything on.
  bool Finish() {
    if (accBits_ > 0 && !PutBits(0, 8 - accBits_)) return false;
    return Flush();
  }
  std::uint64_t Written() const { return written_ + buffer_.size(); }

 private:
  bool Flush() {
    written_ += buffer_.size();
    const bool ok = buffer_.empty() || sink_(buffer_);
    buffer_.clear();
    return ok;
  }
  const CompressedSink& sink_;
  std::string buffer_;
  std::uint64_t acc_ = 0;
  int accBits_ = 0;
  std::uint64_t written_ = 0;
};

// Blocks that hold no data, written at a byte boundary so that the output's next bit
// lies at `alignment` (0-7) within its byte: an empty fixed-Huffman block is 10 bits,
// and the empty dynamic block below 97, so one of them and up to three of the other
// reach any alignment.
bool PutEmptyBlocks(int alignment, BitWriter& out) {
  int fixedBlocks = alignment / 2;
  if (alignment % 2 == 1) {
    // BTYPE 2 with 257 literal/length codes, one distance code and 19 code-length
    // codes, whose lengths (in the format's order 16, 17, 18, 0, 8, 7, ...) give 18 one
    // bit and 0 and 1 two bits each. The literal/length code is complete: literal 0 and
    // end-of-block one bit each; no distance code.
    static constexpr int kCodeLengthLengths[19] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 2, 0};
    bool ok = out.PutBits(0b100, 3) && out.PutBits(0, 5) && out.PutBits(0, 5) && out.PutBits(15, 4);
    for (const int length : kCodeLengthLengths)
      ok = ok && out.PutBits(static_cast<std::uint32_t>(length), 3);
    // Lengths of literal 0..255, end-of-block and the distance code: 1, 255 zeros
    // (138 and 117 by symbol 18), 1, 0. Codes: 18 is `0`, 0 is `10`, 1 is `11`, sent
    // with their first bit first.
    ok = ok && out.PutBits(0b11, 2) && out.PutBits(0, 1) && out.PutBits(138 - 11, 7) &&
         out.PutBits(0, 1) && out.PutBits(117 - 11, 7) && out.PutBits(0b11, 2) &&
         out.PutBits(0b01, 2);
    ok = ok && out.PutBits(1, 1);  // end-of-block
    if (!ok) return false;
    fixedBlocks = (alignment - 1) / 2;
  }
  for (int i = 0; i < fixedBlocks; ++i)
    if (!out.PutBits(0b010, 3) || !out.PutBits(0, 7)) return false;
  return true;
}

// Copies the old compressed bits [from, to) to the output, which stands at the same
// bit within its byte as `from`: the bytes go across as they are, the first one merged
// with the output's unfinished bits. Blocks are never moved to another bit alignment,
// which stored blocks (padded to a byte boundary after their header) do not survive.
bool CopyBits(const CompressedReader& read, std::uint64_t from, std::uint64_t to, BitWriter& out) {
  std::string chunk;
  while (from < to) {
    const std::uint64_t firstByte = from / 8;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>((to + 7) / 8 - firstByte, kReadChunk));
    chunk.resize(n);
    if (!read(firstByte, chunk.data(), n)) return false;
    const std::uint64_t chunkEnd = std::min(to, (firstByte + n) * 8);
    const int lead = static_cast<int>(from % 8);
    std::string_view bytes = chunk;
    if (lead != 0) {
      const int count =
          static_cast<int>(std::min<std::uint64_t>(8, chunkEnd - firstByte * 8)) - lead;
      if (!out.PutBits((static_cast<unsigned char>(bytes[0]) >> lead) & ((1u << count) - 1), count))
        return false;
      bytes.remove_prefix(1);
    }
    const int tail = static_cast<int>(chunkEnd % 8);
    if (tail != 0 && !bytes.empty()) {
      if (!out.PutAlignedBytes(bytes.substr(0, bytes.size() - 1)) ||
          !out.PutBits(static_cast<unsigned char>(bytes.back()) & ((1u << tail) - 1), tail))
        return false;
    } else if (!out.PutAlignedBytes(bytes)) {
      return false;
    }
    from = chunkEnd;
  }
  return true;
}

// The old bits [from, to) after a span (or at the start), which leaves the output at a
// byte boundary.
bool KeepOldBits(const CompressedReader& read, std::uint64_t from, std::uint64_t to,
                 BitWriter& out) {
  if (from == to) return true;
  return out.Aligned() && PutEmptyBlocks(static_cast<int>(from % 8), out) &&
         CopyBits(read, from, to, out);
}

// Deflates `data` primed with `window` and the output's unfinished bits; ends on a
// byte boundary, with the final block when `last`.
bool DeflateSpan(std::string_view window, std::string_view data, int level, bool last,
                 BitWriter& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok =
      window.empty() || deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()),
                                             static_cast<uInt>(window.size())) == Z_OK;
  const auto [bits, value] = out.TakePendingBits();
  ok = ok && (bits == 0 || deflatePrime(&z, bits, value) == Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  // Room for what the span can deflate to at most (the loop goes on when it needs more),
  // so that a small span does not clear a buffer of the largest size.
  std::string buffer(std::min<std::size_t>(kFlushAt, deflateBound(&z, z.avail_in) + 64), '\0');
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  while (ok) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) ok = false;
    const std::size_t n = buffer.size() - z.avail_out;
    if (ok && !out.PutAlignedBytes(std::string_view(buffer.data(), n))) ok = false;
    // Done once the flush is complete: the final block written, or all input taken
    // with room left over.
    if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  deflateEnd(&z);
  return ok;
}

std::uint64_t OffsetOf(const BlockIndex& old, std::size_t block) {
  return block < old.blocks.size() ? old.blocks[block].offset : old.size;
}
std::uint32_t CrcBefore(const BlockIndex& old, std::size_t block) {
  return block < old.blocks.size() ? old.blocks[block].crcBefore : old.crc;
}
std::uint64_t BitOf(const BlockIndex& old, std::size_t block) {
  return block < old.blocks.size() ? old.blocks[block].bit : old.endBit;
}

// CRC-32 of the old uncompressed data between two block starts, from the CRCs before
// each: the CRC of a concatenation is linear in the CRC of its first part.
std::uint32_t CrcBetween(const BlockIndex& old, std::size_t from, std::size_t to) {
  const auto length = static_cast<z_off_t>(OffsetOf(old, to) - OffsetOf(old, from));
  return CrcBefore(old, to) ^
         static_cast<std::uint32_t>(crc32_combine(CrcBefore(old, from), 0, length));
}

// The spans in order, each inside the stream and after the one before it.
bool SpansFit(const BlockIndex& old, const std::vector<SpliceSpan>& spans) {
  std::size_t keptFrom = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const SplicePlan& p = spans[i].blocks;
    const bool last = i + 1 == spans.size();
    if (p.firstBlock < keptFrom || p.firstBlock >= p.resumeBlock ||
        p.resumeBlock > old.blocks.size())
      return false;
    if (p.resumeBlock == old.blocks.size() && !last) return false;
    keptFrom = p.resumeBlock;
  }
  return true;
}

// Appends `size` bytes of CRC-32 `crc` to `content`.
void Append(SplicedStream& content, std::uint32_t crc, std::uint64_t size) {
  content.crc =
      static_cast<std::uint32_t>(crc32_combine(content.crc, crc, static_cast<z_off_t>(size)));
  content.size += size;
}

}  // namespace

SplicePlan PlanSplice(const BlockIndex& old, std::uint64_t begin, std::uint64_t end) {
  SplicePlan plan;
  const auto& blocks = old.blocks;
  const auto after =
      std::upper_bound(blocks.begin(), blocks.end(), begin,
                       [](std::uint64_t v, const BlockStart& b) { return v < b.offset; });
  plan.firstBlock =
      after == blocks.begin() ? 0 : static_cast<std::size_t>(after - blocks.begin() - 1);
  const std::uint64_t resumeAt = end + kDeflateWindow;
  const auto resume = std::lower_bound(
      blocks.begin() + static_cast<std::ptrdiff_t>(plan.firstBlock) + 1, blocks.end(), resumeAt,
      [](const BlockStart& b, std::uint64_t v) { return b.offset < v; });
  plan.resumeBlock = static_cast<std::size_t>(resume - blocks.begin());
  return plan;
}

std::optional<SplicedStream> SplicedContentThroughSpans(const BlockIndex& old,
                                                        const std::vector<SpliceSpan>& spans) {
  if (old.blocks.empty() || old.blocks.front().bit != 0 || spans.empty() || !SpansFit(old, spans))
    return std::nullopt;
  SplicedStream content;
  content.crc = 0;
  std::size_t keptFrom = 0;
  for (const SpliceSpan& span : spans) {
    Append(content, CrcBetween(old, keptFrom, span.blocks.firstBlock),
           OffsetOf(old, span.blocks.firstBlock) - OffsetOf(old, keptFrom));
    Append(content, Crc32(0, span.data.data(), span.data.size()), span.data.size());
    keptFrom = span.blocks.resumeBlock;
  }
  return content;
}

std::optional<SplicedStream> SplicedContent(const BlockIndex& old,
                                            const std::vector<SpliceSpan>& spans) {
  auto content = SplicedContentThroughSpans(old, spans);
  if (!content) return std::nullopt;
  const std::size_t keptFrom = spans.back().blocks.resumeBlock;
  Append(*content, CrcBetween(old, keptFrom, old.blocks.size()),
         old.size - OffsetOf(old, keptFrom));
  return content;
}

SpliceOutcome SpliceDeflateStream(const BlockIndex& old, const CompressedReader& read,
                                  const std::vector<SpliceSpan>& spans, int level,
                                  const CompressedSink& out) {
  auto content = SplicedContent(old, spans);
  if (!content) return {std::nullopt, "spans out of order or outside the stream"};
  BitWriter writer(out);
  std::uint64_t newOffset = 0;  // of the next piece
  std::size_t keptFrom = 0;
  for (const SpliceSpan& span : spans) {
    const std::size_t first = span.blocks.firstBlock, resume = span.blocks.resumeBlock;
    newOffset += OffsetOf(old, first) - OffsetOf(old, keptFrom);
    // The window is the new data just before the span, as much as there is up to 32 KiB.
    if (span.window.size() != std::min<std::uint64_t>(newOffset, kDeflateWindow))
      return {std::nullopt, "window does not match the span's position"};
    if (!KeepOldBits(read, BitOf(old, keptFrom), BitOf(old, first), writer))
      return {std::nullopt, "old compressed data unreadable"};
    if (!DeflateSpan(span.window, span.data, level, resume == old.blocks.size(), writer))
      return {std::nullopt, "deflate failed"};
    newOffset += span.data.size();
    keptFrom = resume;
  }
  if (keptFrom < old.blocks.size() &&
      !KeepOldBits(read, old.blocks[keptFrom].bit, old.endBit, writer))
    return {std::nullopt, "old compressed data unreadable"};
  if (!writer.Finish()) return {std::nullopt, "output refused"};
  content->compressedSize = writer.Written();
  return {content, {}};
}

}  // namespace tessaly::workbook::xlsx

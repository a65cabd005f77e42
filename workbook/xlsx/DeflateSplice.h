#pragma once
// Writing a deflate stream that differs from an old one only in a few places, without
// compressing it all again: the old compressed blocks are kept up to the block that
// holds a change and again from the first block that starts a full window (32 KiB)
// after it, and only the data between is deflated anew, primed with the window before
// it. The pieces are joined at bit level. Whatever the new data holds, the result
// inflates to it exactly as long as the caller's spans tell the truth about where the
// new data differs from the old.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/xlsx/DeflateBlocks.h"

namespace tessaly::workbook::xlsx {

inline constexpr std::uint64_t kDeflateWindow = 32u << 10;

// Reads `size` bytes of the old compressed data starting at byte `offset`.
using CompressedReader = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;
using CompressedSink = std::function<bool(std::string_view)>;

// The old blocks around a change of the old uncompressed bytes [begin, end).
struct SplicePlan {
  std::size_t firstBlock = 0;  // the last block starting at or before `begin`
  std::size_t resumeBlock =
      0;  // the first starting a window or more after `end`; blocks.size() for none
};
SplicePlan PlanSplice(const BlockIndex& old, std::uint64_t begin, std::uint64_t end);

struct SpliceSpan {
  SplicePlan blocks;
  // The new data in place of the old blocks [firstBlock, resumeBlock), and the new
  // data just before it (32 KiB, or all there is), which primes the compression.
  std::string_view window;
  std::string_view data;
};

struct SplicedStream {
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint32_t crc = 0;   // of the uncompressed data
};

struct SpliceOutcome {
  std::optional<SplicedStream> stream;
  std::string_view refusal;  // why, when there is no stream
};

// The size and CRC-32 the spliced stream will inflate to (no compressed size), from
// the old stream's index and the spans alone; nothing when the spans do not fit.
std::optional<SplicedStream> SplicedContent(const BlockIndex& old,
                                            const std::vector<SpliceSpan>& spans);
// The same up to the end of the last span's data only.
std::optional<SplicedStream> SplicedContentThroughSpans(const BlockIndex& old,
                                                        const std::vector<SpliceSpan>& spans);

// Writes to `out` the old stream with each span's blocks replaced by its data deflated
// at `level`. The spans are in stream order and do not overlap.
SpliceOutcome SpliceDeflateStream(const BlockIndex& old, const CompressedReader& read,
                                  const std::vector<SpliceSpan>& spans, int level,
                                  const CompressedSink& out);

}  // namespace tessaly::workbook::xlsx

#include "workbook/xlsx/SplicedSheet.h"

#include <string>

#include "workbook/xlsx/DeflateSplice.h"
#include "workbook/xlsx/SpliceSpans.h"

namespace tessaly::workbook::xlsx {
namespace {

// The spans are compressed at a fast level: a small sheet's span is the whole sheet, and
// on sheets' XML level 3 takes under half the time of level 6 for about 7% more bytes
// (measured on the 20 x 10 cell sheets of the benchmark), while a large sheet's spans
// are a few blocks of its stream.
constexpr int kLevel = 3;

}  // namespace

std::optional<Outcome> WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet,
                                         const BlockIndex& blocks,
                                         const std::vector<CellEdit>& edits, ZipWriter& writer) {
  // Only a deflated entry has blocks to keep, and only its own index tells where.
  if (sheet.method != 8 || blocks.size != sheet.uncompressedSize || blocks.crc != sheet.crc)
    return std::nullopt;
  SpliceSpanCollector collector(blocks);
  const ChangeSink changes = [&](const StreamChange& c) { collector.Change(c); };
  const ByteSink sink = [&](std::string_view bytes) { return collector.Bytes(bytes), true; };
  // Once the last span has its data the splice is cut off: the old blocks from there on
  // are kept as they are, so the rest of the sheet need not be read here. The written
  // entry's check still inflates all of it (its size and CRC-32 come from the kept
  // blocks' recorded CRCs), and the sheet's content check reads it there.
  bool cut = false;
  const StopSignal stop = [&] { return cut = collector.SpansComplete(); };
  if (!SpliceSheet(archive, sheet, edits, sink, &changes, &stop))
    return Error::Make(ErrorCode::Damaged, "sheet cannot be spliced");

  const auto spans = collector.Finish(cut);
  if (!spans) return std::nullopt;
  // The pieces kept and the spans must add up to exactly the new sheet as far as it
  // passed (to the end of the spans when cut off there); otherwise the changes were not
  // where they were said to be.
  const auto content =
      cut ? SplicedContentThroughSpans(blocks, *spans) : SplicedContent(blocks, *spans);
  const std::uint64_t size = cut ? collector.SizeThroughSpans() : collector.Size();
  const std::uint32_t crc = cut ? collector.CrcThroughSpans() : collector.Crc();
  if (!content || content->size != size || content->crc != crc) return std::nullopt;

  const CompressedReader read = [&](std::uint64_t offset, void* out, std::size_t size) {
    return offset + size <= sheet.compressedSize &&
           archive.ReadAt(sheet.dataOffset + offset, out, size);
  };
  bool wrote = false;
  const SpliceOutcome outcome =
      SpliceDeflateStream(blocks, read, *spans, kLevel, [&](std::string_view compressed) {
        wrote = true;
        return writer.WriteCompressedData(compressed);
      });
  if (writer.Failed()) return writer.Failure();
  if (!outcome.stream) {
    if (!wrote) return std::nullopt;
    return Error::Make(ErrorCode::Io, "sheet splice failed: " + std::string(outcome.refusal));
  }
  if (!writer.EndCompressedEntry(outcome.stream->size, outcome.stream->crc))
    return writer.Failure();
  return Outcome();
}

}  // namespace tessaly::workbook::xlsx

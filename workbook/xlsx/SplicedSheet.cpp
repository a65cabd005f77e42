#include "workbook/xlsx/SplicedSheet.h"

#include <string>

#include "workbook/xlsx/DeflateSplice.h"
#include "workbook/xlsx/SpliceSpans.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr int kLevel = 6;  // as the sheets compressed whole

}  // namespace

std::optional<Outcome> WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet, const BlockIndex& blocks,
                                         const std::vector<CellEdit>& edits, ZipWriter& writer) {
  // Only a deflated entry has blocks to keep, and only its own index tells where.
  if (sheet.method != 8 || blocks.size != sheet.uncompressedSize || blocks.crc != sheet.crc) return std::nullopt;
  SpliceSpanCollector collector(blocks);
  const ChangeSink changes = [&](const StreamChange& c) { collector.Change(c); };
  const ByteSink sink = [&](std::string_view bytes) { return collector.Bytes(bytes), true; };
  if (Outcome spliced = SpliceSheetChecked(archive, sheet, edits, sink, &changes); !spliced) return spliced;

  const auto spans = collector.Finish();
  if (!spans) return std::nullopt;
  // The pieces kept and the spans must add up to exactly the sheet just checked;
  // otherwise the changes were not where they were said to be.
  const auto content = SplicedContent(blocks, *spans);
  if (!content || content->size != collector.Size() || content->crc != collector.Crc()) return std::nullopt;

  const CompressedReader read = [&](std::uint64_t offset, void* out, std::size_t size) {
    return offset + size <= sheet.compressedSize && archive.ReadAt(sheet.dataOffset + offset, out, size);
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
  if (!writer.EndCompressedEntry(outcome.stream->size, outcome.stream->crc)) return writer.Failure();
  return Outcome();
}

}  // namespace tessaly::workbook::xlsx

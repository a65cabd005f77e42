#include "workbook/xlsx/SplicedSheet.h"

#include "workbook/xlsx/ChunkWorker.h"
#include "workbook/xlsx/DeflateSplice.h"
#include "workbook/xlsx/SpliceSpans.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr int kLevel = 6;  // as the sheets compressed whole

}  // namespace

SplicedSheet WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet, const BlockIndex& blocks,
                               const std::vector<CellEdit>& edits, ZipWriter& writer) {
  // Only a deflated entry has blocks to keep; an index of another stream is no use.
  if (sheet.method != 8 || blocks.size != sheet.uncompressedSize || blocks.crc != sheet.crc)
    return SplicedSheet::NotSpliced;
  SpliceSpanCollector collector(blocks);
  SheetChecker checker;
  bool spliced = false;
  {
    ChunkWorker checking([&](std::string_view bytes) { return checker.Feed(bytes); });
    const ChangeSink changes = [&](const StreamChange& c) { collector.Change(c); };
    const ByteSink sink = [&](std::string_view bytes) {
      collector.Bytes(bytes);
      return checking.Push(bytes);
    };
    spliced = SpliceSheet(archive, sheet, edits, sink, &changes) && checking.Finish();
  }
  if (!spliced || !checker.Finish()) return SplicedSheet::Failed;

  const auto spans = collector.Finish();
  if (!spans) return SplicedSheet::NotSpliced;
  // The pieces kept and the spans must add up to exactly the sheet just checked;
  // otherwise the changes were not where they were said to be.
  const auto content = SplicedContent(blocks, *spans);
  if (!content || content->size != collector.Size() || content->crc != collector.Crc())
    return SplicedSheet::NotSpliced;

  const CompressedReader read = [&](std::uint64_t offset, void* out, std::size_t size) {
    return offset + size <= sheet.compressedSize && archive.ReadAt(sheet.dataOffset + offset, out, size);
  };
  bool wrote = false;
  const SpliceOutcome outcome =
      SpliceDeflateStream(blocks, read, *spans, kLevel, [&](std::string_view compressed) {
        wrote = true;
        return writer.WriteCompressedData(compressed);
      });
  if (!outcome.stream) return wrote ? SplicedSheet::Failed : SplicedSheet::NotSpliced;
  return writer.EndCompressedEntry(outcome.stream->size, outcome.stream->crc) ? SplicedSheet::Written
                                                                               : SplicedSheet::Failed;
}

}  // namespace tessaly::workbook::xlsx

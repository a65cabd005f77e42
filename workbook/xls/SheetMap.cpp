#include "workbook/xls/SheetMap.h"

#include <algorithm>
#include <numeric>

namespace tessaly::workbook::xls {
namespace {

// The index of the record at stream offset `position`, or kNone.
std::size_t RecordAt(const std::vector<Record>& records, std::uint32_t position) {
  const auto found =
      std::lower_bound(records.begin(), records.end(), position,
                       [](const Record& record, std::uint32_t at) { return record.offset < at; });
  if (found == records.end() || found->offset != position) return kNone;
  return static_cast<std::size_t>(found - records.begin());
}

bool Is(const std::vector<Record>& records, std::size_t i, std::uint16_t type) {
  return i < records.size() && records[i].type == type;
}

// Walks the records between substreams, from `from` to `to`, counting nested BOF...EOF:
// whether `to` lies outside every one.
bool OutsideSubstreams(const std::vector<Record>& records, std::size_t from, std::size_t to,
                       std::size_t& depth) {
  for (std::size_t i = from; i < to; ++i) {
    if (records[i].type == rt::kBof) {
      ++depth;
    } else if (records[i].type == rt::kEof && depth > 0) {
      --depth;
    }
  }
  return depth == 0;
}

}  // namespace

SheetMap MapSheets(const std::vector<Record>& records, const Globals& globals) {
  SheetMap map;
  const std::size_t count = globals.sheets.size();
  std::vector<std::size_t> bofs;
  for (const SheetEntry& sheet : globals.sheets) {
    const std::size_t bof = RecordAt(records, sheet.position);
    if (!Is(records, bof, rt::kBof) || bof <= globals.end) return {{}, SheetMap::Fault::OffBof};
    bofs.push_back(bof);
  }
  for (std::size_t s = 0; s < count; ++s) {
    auto layout = ScanSheet(records, bofs[s]);
    if (!layout) return {{}, SheetMap::Fault::Broken};
    map.sheets.push_back(std::move(*layout));
  }
  // In stream order, each sheet begins after the one before ends, at depth 0.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return bofs[a] < bofs[b]; });
  std::size_t next = globals.end + 1, depth = 0, previous = kNone;
  for (std::size_t s : order) {
    if (bofs[s] == previous) return {{}, SheetMap::Fault::Overlap};
    if (bofs[s] < next || !OutsideSubstreams(records, next, bofs[s], depth))
      return {{}, SheetMap::Fault::OffBof};  // nested in a sheet, or in a substream between
    previous = bofs[s];
    next = map.sheets[s].eof + 1;
  }
  return map;
}

bool ApplySplice(const std::vector<Record>& records, RecordSplice splice,
                 std::vector<SheetLayout>& sheets) {
  for (SheetLayout& sheet : sheets) {
    auto after = LayoutAfterSplice(records, sheet, splice);
    if (!after) return false;
    sheet = std::move(*after);
  }
  return true;
}

}  // namespace tessaly::workbook::xls

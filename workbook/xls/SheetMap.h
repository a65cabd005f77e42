#pragma once
// Where every sheet's substream lies in the record list: found from the positions the
// BOUNDSHEET8 records give, once when a stream is read, and carried along its edits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/SheetLayout.h"

namespace tessaly::workbook::xls {

struct SheetMap {
  enum class Fault {
    None,
    OffBof,   // a sheet position is on no BOF of a substream of its own
    Overlap,  // two sheets' substreams overlap (or are the same)
    Broken,   // a sheet's substream has no EOF or a record too short for its kind
  };
  std::vector<SheetLayout> sheets;  // tab order, as the BOUNDSHEET8 records
  Fault fault = Fault::None;
};

// The sheets of `records`, whose offsets are their positions in the stream (the list of a
// stream read or written, not one being edited): each BOF is the record at the position
// its BOUNDSHEET8 gives, opens a substream of its own (not one nested in another) and the
// substreams are disjoint.
SheetMap MapSheets(const std::vector<Record>& records, const Globals& globals);

// Every layout after `splice` was made to `records` (see LayoutAfterSplice); false when one
// cannot be found again.
bool ApplySplice(const std::vector<Record>& records, RecordSplice splice,
                 std::vector<SheetLayout>& sheets);

}  // namespace tessaly::workbook::xls

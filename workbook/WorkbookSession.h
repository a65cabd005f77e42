#pragma once
// The workbook operations the batch and the preview drive, in their order of use:
// StartApplication, SetApplicationVisible(false), then per workbook AttachWorkbooks,
// OpenWorkbook, SelectSheet(1), SetRangeStart/SetRangeEnd, ReadRangeValue, for a
// changed cell WriteRangeValue and SaveWorkbookAs, then CloseAllWorkbooks and
// ReleaseWorkbooks; at the end QuitApplication and ReleaseApplication.
//
// No office suite runs: below the session an engine per format opens the file itself,
// chosen by its first bytes (PK\3\4: zip package; D0 CF 11 E0 A1 B1 1A E1: compound file).
// Nothing throws across this interface; failures are results.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {

// The workbook file as the session opened it, handed to the engine, which reads every
// byte of the workbook through it.
using InputFilePointer = std::shared_ptr<const platform::InputFile>;

// A cell written since the workbook was opened, as the file stored it before (the
// engine's StoredCell: record or element bytes; empty for a missing cell).
struct OriginalCell {
  int sheet = 0;  // 1-based, tab order
  CellRef cell;
  std::string stored;
};

// How the session opens a file of each format, given the cells the caller will read
// (a hint the engine may ignore); the default is the two engines.
struct EngineOpeners {
  using Opener = std::function<OpenResult(InputFilePointer file, const ReadHint& hint)>;
  Opener zipPackage;    // .xlsx, .xlsm
  Opener compoundFile;  // .xls
};
// The two engines, as the session without openers of its own uses them.
EngineOpeners DefaultEngines();

class WorkbookSession {
 public:
  WorkbookSession();
  // Test seam: a session over other engines (a fake in the session's own tests).
  explicit WorkbookSession(EngineOpeners openers);
  ~WorkbookSession();
  WorkbookSession(const WorkbookSession&) = delete;
  WorkbookSession& operator=(const WorkbookSession&) = delete;

  // Drops an application held before; true when the engine is ready (always, here).
  bool StartApplication();
  void SetApplicationVisible(bool visible);
  // ReleaseWorkbooks first; false without an application.
  bool AttachWorkbooks();
  // true when the file was opened; the current sheet stays as it was until SelectSheet.
  // The file is opened once (not blocking, a regular file only), its engine chosen by
  // its first bytes, and every later read of the workbook goes through that open file.
  // With `opened` (the file a lock on `path` opened), the workbook is read through it
  // instead, and `path` is not opened again. `hint` tells the engine which cells will be
  // read next (see ReadHint); what they read is the same without it.
  bool OpenWorkbook(const std::string& path, InputFilePointer opened = nullptr,
                    const ReadHint& hint = {});
  // 1-based sheet index in tab order becomes current.
  void SelectSheet(int index);
  // The open workbook's sheets in tab order (their names and kinds); empty without one.
  std::vector<SheetInfo> SheetList() const;
  // The range is built when the end is set, from the two addresses as typed, on the
  // current sheet; without one, or for an address outside the format's grid, there is
  // no range.
  void SetRangeStart(const std::string& address);
  void SetRangeEnd(const std::string& address);
  // The start cell's value as text; empty without a range or for an address rejected.
  std::string ReadRangeValue();
  // Stores the text in the range's cell; false when nothing was stored (no range, a
  // range of more than one cell, a cell the engine cannot write).
  bool WriteRangeValue(const std::string& text);
  // Every cell written since the workbook was opened, in the order of their first
  // writes, each as stored before it (a write keeps it first, so an unkept original is
  // never written over). Kept until the next OpenWorkbook or ReleaseWorkbooks.
  const std::vector<OriginalCell>& WrittenCells() const;
  // Puts a cell as WrittenCells gave it back into the range's cell (the same rules of
  // range as WriteRangeValue); false when nothing was put back.
  bool RestoreRangeCell(const std::string& stored);
  // Writes the workbook to `path`; false when the complete file could not be written
  // (then nothing is left at `path`).
  bool SaveWorkbookAs(const std::string& path);
  // Writes the whole workbook into `out`, freshly created and empty, and checks it by
  // reading it back through `out`; false when the complete, checked file is not there.
  // `out` stays open either way: the caller gives it its mode and owner, syncs, renames
  // or removes it.
  bool SaveWorkbookTo(platform::OutputFile& out);
  // Why the last OpenWorkbook, WriteRangeValue, SaveWorkbookAs or SaveWorkbookTo
  // failed (Error::Describe, such as "encrypted package"); empty after one that
  // succeeded.
  std::string LastFailureReason() const;
  void CloseAllWorkbooks();
  // Drops workbook, sheet and range and both addresses.
  void ReleaseWorkbooks();
  void QuitApplication();
  void ReleaseApplication();

  // Test seam: make StartApplication fail, to exercise the callers' failure path.
  void SetStartFailsForTesting(bool fails) { startFails_ = fails; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool startFails_ = false;
};

}  // namespace tessaly::workbook

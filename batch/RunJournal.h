#pragma once
// The journal of a run: one JSON line per changed cell, with the cell as the file stored
// it before and the file as the run saved it, written and synced as the run goes, so
// that the run can be undone exactly (tessaly-cli --undo) and a killed run leaves a
// journal of what it saved.
//
// A workbook's lines are written twice: marked as intended just before its new file is
// renamed into place (the new file is complete by then, so its size, time and SHA-256
// are known), and again once its steps are done, with where the move-out put it. A kill
// between the two leaves the intended lines alone: the workbook may or may not have been
// swapped, and only the file itself, matched by its SHA-256, tells which. So only the
// intended lines must be synced before the swap; the confirmed ones are synced with the
// next intended ones, or at the run's end.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/SavedFile.h"
#include "batch/TargetCell.h"
#include "platform/FileOps.h"

namespace tessaly::batch {

struct JournalEntry {
  std::string path;     // the workbook as the scan found it
  std::string movedTo;  // where the move-out put it; empty when it stayed
  std::string sheet;    // its name; empty when the workbook lists none
  int sheetIndex = 1;   // 1-based, tab order
  std::string cell;     // "A2"
  std::string oldValue;
  std::string newValue;
  std::string stored;  // the cell's record or element bytes before the run; empty: missing
  SavedFile saved;
  // Written before the swap and never confirmed; then `moveOutDir` is the folder the
  // move-out would have put the workbook in (empty: no move-out asked for).
  bool intended = false;
  std::string moveOutDir;
};

// One line (without its line end) and back; nullopt for a line that is not a whole entry.
std::string JournalLine(const JournalEntry& entry);
std::optional<JournalEntry> ParseJournalLine(std::string_view line);

// The entries of one saved workbook: each cell the session wrote, with the old and new
// text of its target (`cells` and `targets` side by side, as a run reports them).
std::vector<JournalEntry> JournalEntriesOf(const std::string& path, const std::string& movedTo,
                                           const std::vector<TargetCell>& cells,
                                           const std::vector<TargetReport>& targets,
                                           const std::vector<workbook::OriginalCell>& originals,
                                           const SavedFile& saved);
// The same entries marked as intended, before the swap.
std::vector<JournalEntry> IntendedEntries(std::vector<JournalEntry> entries,
                                          const std::string& moveOutDir);

// The entries of a journal's text in their order; a last line cut short (a killed run)
// is left out, any other line that is no entry too, and so is an intended line whose
// confirmed line came.
std::vector<JournalEntry> ParseJournal(std::string_view text);

// The journal file of one run at `path`, created (never over an existing file, its
// folders made) when the first entries come.
class RunJournal {
 public:
  explicit RunJournal(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  bool Created() const { return file_.IsOpen(); }
  // Creates the file unless it is there already; 0 or the errno value.
  int Open();
  // Appends the lines; with `sync`, they and every line before are synced. 0 or the
  // errno value.
  int Append(const std::vector<JournalEntry>& entries, bool sync);
  // Syncs the lines written since the last sync, when there are any. 0 or the errno value.
  int Sync();

 private:
  std::string path_;
  platform::OutputFile file_;
  bool unsynced_ = false;  // lines were written since the last sync
  // A write failed and may have left part of a line: the next write ends that line first,
  // so that its own first line is read as written and only the cut one is dropped.
  bool lineCut_ = false;
};

// $XDG_STATE_HOME/tessaly/runs/ (an absolute XDG_STATE_HOME only), else
// ~/.local/state/tessaly/runs/.
std::string JournalFolder();
// The journal of a run started at `start` in `folder`: "2024-05-01T13-45-07.123456789.jsonl".
std::string JournalPathFor(const std::string& folder, const timespec& start);
// The journal of the latest run in `folder` (the greatest name); empty when none.
std::string LatestJournal(const std::string& folder);

}  // namespace tessaly::batch

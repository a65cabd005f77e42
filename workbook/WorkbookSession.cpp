#include "workbook/WorkbookSession.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "workbook/FileSignature.h"

namespace tessaly::workbook {
namespace {

// Nothing may leave the session as an exception (an engine running out of memory
// included): the operation gives its failure result instead.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// The same for a step that says why it failed.
template <typename Body>
Outcome GuardedStep(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Error::Make(ErrorCode::TooLarge, "out of memory");
  } catch (...) {
    return Error::Make(ErrorCode::Io, "unexpected failure");
  }
}

}  // namespace

struct WorkbookSession::State {
  explicit State(EngineOpeners engines) : openers(std::move(engines)) {}

  enum class Application { None, Running, Quit };

  // The cells the range was built on: a sheet of the open workbook and its two corners.
  struct Range {
    int sheet;
    CellRef start;
    CellRef end;
  };

  EngineOpeners openers;
  Application application = Application::None;
  bool visible = false;
  bool attached = false;
  std::unique_ptr<WorkbookFile> file;
  int sheet = 0;  // 0: no sheet of the open workbook is current
  std::string startAddress;
  std::string endAddress;
  std::optional<Range> range;
  std::string failureReason;
  std::vector<OriginalCell> written;

  void CloseWorkbook() noexcept {
    range.reset();
    sheet = 0;
    file.reset();
  }

  // Keeps the reason of a failed step, forgets it after a step that succeeded.
  bool Note(const Outcome& outcome) {
    failureReason = outcome ? std::string() : outcome.error().Describe();
    return static_cast<bool>(outcome);
  }

  Outcome Open(const std::string& path, InputFilePointer given, const ReadHint& hint) {
    written.clear();
    auto input = given ? Expected<InputFilePointer>(std::move(given)) : OpenWorkbookInput(path);
    if (!input) return input.error();
    const EngineOpeners::Opener* opener = nullptr;
    switch (DetectWorkbookFormat(**input)) {
      case WorkbookFormat::ZipPackage:
        opener = &openers.zipPackage;
        break;
      case WorkbookFormat::CompoundFile:
        opener = &openers.compoundFile;
        break;
      case WorkbookFormat::Unknown:
        return Error::Make(ErrorCode::NotWorkbook, "not a zip package or compound file");
    }
    if (!*opener) return Error::Make(ErrorCode::Unsupported, "no engine for this format");
    OpenResult opened = (*opener)(std::move(*input), hint);
    if (!opened.file) return opened.error;
    file = std::move(opened.file);
    return {};
  }

  Outcome OneCellRange() const {
    if (!file) return Error::Make(ErrorCode::CannotWrite, "no workbook open");
    if (!range) return Error::Make(ErrorCode::CannotWrite, "no cell range");
    if (!(range->start == range->end))
      return Error::Make(ErrorCode::CannotWrite, "range of more than one cell");
    return {};
  }

  bool Written(int sheetIndex, CellRef cell) const {
    return std::any_of(written.begin(), written.end(), [&](const OriginalCell& c) {
      return c.sheet == sheetIndex && c.cell == cell;
    });
  }

  Outcome Write(const std::string& text) {
    if (Outcome one = OneCellRange(); !one) return one;
    const bool first = !Written(range->sheet, range->start);
    std::string stored;
    if (first) {
      auto original = file->StoredCell(range->sheet, range->start);
      if (!original) return original.error();
      stored = std::move(*original);
    }
    if (Outcome wrote = file->WriteCell(range->sheet, range->start, text); !wrote) return wrote;
    if (first) written.push_back({range->sheet, range->start, std::move(stored)});
    return {};
  }

  Outcome Restore(const std::string& stored) {
    if (Outcome one = OneCellRange(); !one) return one;
    return file->RestoreCell(range->sheet, range->start, stored);
  }
};

WorkbookSession::WorkbookSession(EngineOpeners openers)
    : state_(std::make_unique<State>(std::move(openers))) {}

WorkbookSession::~WorkbookSession() = default;

bool WorkbookSession::StartApplication() {
  ReleaseWorkbooks();
  state_->application = startFails_ ? State::Application::None : State::Application::Running;
  return !startFails_;
}

void WorkbookSession::SetApplicationVisible(bool visible) { state_->visible = visible; }

bool WorkbookSession::AttachWorkbooks() {
  ReleaseWorkbooks();
  if (state_->application != State::Application::Running) return false;
  state_->attached = true;
  return true;
}

// The workbook held before is closed first, whether or not the new one opens, so that
// after a failed open nothing can be written or saved until a workbook is open again.
// The new workbook has no current sheet until SelectSheet.
bool WorkbookSession::OpenWorkbook(const std::string& path, InputFilePointer opened,
                                   const ReadHint& hint) {
  state_->CloseWorkbook();
  if (!state_->attached) return state_->Note(Error::Make(ErrorCode::Io, "no workbooks attached"));
  return state_->Note(GuardedStep([&] { return state_->Open(path, std::move(opened), hint); }));
}

// An index outside the workbook's sheets leaves the current sheet as it was.
void WorkbookSession::SelectSheet(int index) {
  Guarded(0, [&] {
    if (state_->file && index >= 1 && index <= state_->file->SheetCount()) {
      state_->sheet = index;
    }
    return 0;
  });
}

std::vector<SheetInfo> WorkbookSession::SheetList() const {
  return Guarded(std::vector<SheetInfo>(),
                 [&] { return state_->file ? state_->file->Sheets() : std::vector<SheetInfo>(); });
}

void WorkbookSession::SetRangeStart(const std::string& address) {
  Guarded(0, [&] {
    state_->startAddress = address;
    return 0;
  });
}

// Builds the range on the current sheet from both addresses. Without a current sheet,
// or when either address is not a cell of the format's grid, there is no range (the
// one built before is dropped, so a later write cannot land on an old position).
void WorkbookSession::SetRangeEnd(const std::string& address) {
  state_->range.reset();
  Guarded(0, [&] {
    state_->endAddress = address;
    if (!state_->file || state_->sheet == 0) return 0;
    const GridSize grid = state_->file->Grid();
    const auto start = ParseCellAddress(state_->startAddress, grid);
    const auto end = ParseCellAddress(state_->endAddress, grid);
    if (start && end) state_->range = State::Range{state_->sheet, *start, *end};
    return 0;
  });
}

std::string WorkbookSession::ReadRangeValue() {
  return Guarded(std::string(), [&] {
    if (!state_->file || !state_->range) return std::string();
    return state_->file->ReadCell(state_->range->sheet, state_->range->start);
  });
}

// Only a one-cell range is written: a text stored into every cell of a larger range
// would change cells the user never named.
bool WorkbookSession::WriteRangeValue(const std::string& text) {
  return state_->Note(GuardedStep([&] { return state_->Write(text); }));
}

// Both saves save the workbook whose sheet is current; with no sheet of it current
// there is nothing the caller could mean, so nothing is written. The engine's SaveAs
// removes what it created when it fails, exceptions included.
bool WorkbookSession::SaveWorkbookAs(const std::string& path) {
  if (!state_->file || state_->sheet == 0)
    return state_->Note(Error::Make(ErrorCode::Io, "no sheet of a workbook selected"));
  if (path.empty()) return state_->Note(Error::Make(ErrorCode::Io, "no path to save to"));
  return state_->Note(GuardedStep([&] { return state_->file->SaveAs(path); }));
}

bool WorkbookSession::SaveWorkbookTo(platform::OutputFile& out) {
  if (!state_->file || state_->sheet == 0)
    return state_->Note(Error::Make(ErrorCode::Io, "no sheet of a workbook selected"));
  return state_->Note(GuardedStep([&] { return state_->file->SaveTo(out); }));
}

const std::vector<OriginalCell>& WorkbookSession::WrittenCells() const { return state_->written; }

bool WorkbookSession::RestoreRangeCell(const std::string& stored) {
  return state_->Note(GuardedStep([&] { return state_->Restore(stored); }));
}

void WorkbookSession::CloseAllWorkbooks() { state_->CloseWorkbook(); }

void WorkbookSession::ReleaseWorkbooks() {
  state_->CloseWorkbook();
  state_->written.clear();
  state_->attached = false;
  state_->startAddress.clear();
  state_->endAddress.clear();
}

void WorkbookSession::QuitApplication() {
  if (state_->application != State::Application::Running) return;
  state_->CloseWorkbook();
  state_->application = State::Application::Quit;
}

void WorkbookSession::ReleaseApplication() { state_->application = State::Application::None; }

std::string WorkbookSession::LastFailureReason() const { return state_->failureReason; }

}  // namespace tessaly::workbook

/*
 * Drives batch commands without a window and inspects the files they leave. RunStartCommand hands
 * a RecordingHost, a path list and a session to the command, and the host keeps a call log beside
 * its lists, messages and reports. HookedEngines wraps the default openers so that a workbook they
 * open comes back inside a HookedWorkbook, which forwards to the engine's object and runs the
 * test's hooks around reads and saves. ReadBackCell and SaveWithCell each use a session of their
 * own. HomeOverride changes the environment of the whole process for as long as it lives.
 */
#include "tests/support/BatchTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "workbook/WorkbookSession.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::testing {
namespace {

std::string IconName(batch::MessageIcon icon) {
  switch (icon) {
    case batch::MessageIcon::None:
      return "None";
    case batch::MessageIcon::Information:
      return "Information";
    case batch::MessageIcon::Exclamation:
      return "Exclamation";
    case batch::MessageIcon::Stop:
      return "Stop";
  }
  return "?";
}

// Returns a copy, because the pointer from getenv may stop being valid once the variable is set
// again. An unset variable gives nullopt, an empty one an empty string.
std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  // A variable that was unset is removed again rather than set to an empty string, since programs
  // can tell the two apart.
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// An engine's workbook that runs a hook after its cell was read and after its save.
class HookedWorkbook final : public workbook::WorkbookFile {
 public:
  // Takes ownership of the engine's workbook. A hook may be empty; each is tested before it is
  // called.
  HookedWorkbook(std::unique_ptr<workbook::WorkbookFile> file, std::string path, FileHook afterRead,
                 FileHook beforeSave, FileHook afterSave)
      : file_(std::move(file)),
        path_(std::move(path)),
        afterRead_(std::move(afterRead)),
        beforeSave_(std::move(beforeSave)),
        afterSave_(std::move(afterSave)) {}
  workbook::GridSize Grid() const override { return file_->Grid(); }
  int SheetCount() const override { return file_->SheetCount(); }
  std::vector<workbook::SheetInfo> Sheets() const override { return file_->Sheets(); }
  std::string ReadCell(int sheet, workbook::CellRef cell) override {
    std::string value = file_->ReadCell(sheet, cell);
    // The value is already in hand, so a hook that changes the file on disk does not alter what
    // this call returns.
    if (afterRead_) afterRead_(path_);
    return value;
  }
  workbook::Outcome WriteCell(int sheet, workbook::CellRef cell, std::string_view text) override {
    return file_->WriteCell(sheet, cell, text);
  }
  workbook::Expected<std::string> StoredCell(int sheet, workbook::CellRef cell) override {
    return file_->StoredCell(sheet, cell);
  }
  workbook::Outcome RestoreCell(int sheet, workbook::CellRef cell,
                                std::string_view stored) override {
    return file_->RestoreCell(sheet, cell, stored);
  }
  workbook::Outcome SaveTo(platform::OutputFile& out) override {
    // The save hooks get the output file's path, not the path the workbook was opened at. The
    // after hook runs even when the engine reports a failed save, and the engine's outcome is
    // returned unchanged.
    if (beforeSave_) beforeSave_(out.Path());
    workbook::Outcome saved = file_->SaveTo(out);
    if (afterSave_) afterSave_(out.Path());
    return saved;
  }
  workbook::Outcome SaveAs(const std::string& path) override {
    if (beforeSave_) beforeSave_(path);
    workbook::Outcome saved = file_->SaveAs(path);
    if (afterSave_) afterSave_(path);
    return saved;
  }

 private:
  std::unique_ptr<workbook::WorkbookFile> file_;
  std::string path_;
  FileHook afterRead_;
  FileHook beforeSave_;
  FileHook afterSave_;
};

workbook::EngineOpeners::Opener Hooked(workbook::EngineOpeners::Opener open, FileHook afterRead,
                                       FileHook beforeSave, FileHook afterSave) {
  // Captures by copy, because the opener outlives this call and the local engines in
  // HookedEngines.
  return [=](workbook::InputFilePointer file, const workbook::ReadHint& hint) {
    // The engines get the open file, not its path: the hooks get the path it was opened at.
    std::error_code error;
    // Linux shows an open descriptor as a link to its file. This must be read before the file is
    // moved into the engine below. If the link cannot be read, the path stays empty and opening
    // goes on.
    const std::string path =
        fs::read_symlink("/proc/self/fd/" + std::to_string(file->Descriptor()), error);
    workbook::OpenResult result = open(std::move(file), hint);
    // A failed open has no workbook to wrap, so the engine's result passes through as it came.
    if (result.file)
      result.file = std::make_unique<HookedWorkbook>(std::move(result.file), path, afterRead,
                                                     beforeSave, afterSave);
    return result;
  };
}

}  // namespace

void RecordingHost::ShowMessage(const std::string& text, const std::string& caption,
                                batch::MessageIcon icon) {
  calls.push_back("ShowMessage(" + text + ", " + caption + ", " + IconName(icon) + ")");
  messages.push_back(caption + ": " + text);
}

std::string RecordingHost::AskForFolder() {
  calls.push_back("AskForFolder");
  return folderAnswer;
}

void RecordingHost::ClearFileList() {
  calls.push_back("ClearFileList");
  fileList.clear();
}

void RecordingHost::AppendToFileList(const std::string& text) {
  calls.push_back("AppendToFileList(" + text + ")");
  fileList.push_back(text);
}

void RecordingHost::ClearResultList() {
  calls.push_back("ClearResultList");
  resultList.clear();
}

void RecordingHost::AppendToResultList(const std::string& text) {
  calls.push_back("AppendToResultList(" + text + ")");
  resultList.push_back(text);
}

std::string RecordingHost::FileListText() {
  calls.push_back("FileListText");
  // An answer that is set wins even when it is an empty string. Otherwise the lines are joined
  // with nothing between them, as they carry their own line ends.
  if (fileListAnswer) return *fileListAnswer;
  std::string text;
  for (const std::string& line : fileList) text += line;
  return text;
}

bool RecordingHost::ProcessPendingEvents() {
  calls.push_back("ProcessPendingEvents");
  // The hook runs before the flag is read, so a hook that sets stopRequested stops the command at
  // this same call.
  if (onPendingEvents) onPendingEvents();
  return !stopRequested;
}

void RecordingHost::EndProgram(int exitCode) {
  calls.push_back("EndProgram(" + std::to_string(exitCode) + ")");
  this->exitCode = exitCode;
}

std::vector<std::string> RecordingHost::CallsWithoutEvents() const {
  std::vector<std::string> out;
  // Comparing the whole text is enough, because this call is logged without arguments.
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
               [](const std::string& call) { return call != "ProcessPendingEvents"; });
  return out;
}

// The initializers save the three variables before the body changes them. Overrides that overlap
// must end in reverse order, or an older value is put back too early.
HomeOverride::HomeOverride(const std::string& home)
    : home_(GetEnv("HOME")),
      configHome_(GetEnv("XDG_CONFIG_HOME")),
      stateHome_(GetEnv("XDG_STATE_HOME")) {
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_STATE_HOME");  // run journals under the home given
}

HomeOverride::~HomeOverride() {
  RestoreEnv("HOME", home_);
  RestoreEnv("XDG_CONFIG_HOME", configHome_);
  RestoreEnv("XDG_STATE_HOME", stateHome_);
}

std::string FixturePath(const std::string& name) {
  return std::string(TESSALY_FIXTURES_DIR) + "/batch/" + name;
}

void CopyFixture(const std::string& name, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  // Throws when the target already exists, since no overwrite option is given.
  fs::copy_file(FixturePath(name), to);
}

bool FileSnapshot::operator==(const FileSnapshot& other) const {
  // Comparing the time as well catches a rewrite with identical bytes. Seconds and nanoseconds are
  // compared apart because timespec has no equality of its own.
  return bytes == other.bytes && mtime.tv_sec == other.mtime.tv_sec &&
         mtime.tv_nsec == other.mtime.tv_nsec;
}

FileSnapshot Snapshot(const std::string& path) {
  FileSnapshot snapshot;
  snapshot.bytes = ReadBytes(path);
  struct stat st {};
  // When stat fails the time stays zero, so two snapshots of a path that does not exist are equal.
  if (::stat(path.c_str(), &st) == 0) snapshot.mtime = st.st_mtim;
  return snapshot;
}

std::optional<std::string> ReadBackCell(const std::string& path, const std::string& position,
                                        int sheet) {
  workbook::WorkbookSession session;
  session.StartApplication();
  session.AttachWorkbooks();
  if (!session.OpenWorkbook(path)) return std::nullopt;
  session.SelectSheet(sheet);
  // Start and end get the same position, which makes the range a single cell.
  session.SetRangeStart(position);
  session.SetRangeEnd(position);
  std::string value = session.ReadRangeValue();
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  session.ReleaseApplication();
  return value;
}

bool SaveWithCell(const std::string& from, const std::string& position, const std::string& text,
                  const std::string& to) {
  workbook::WorkbookSession session;
  session.StartApplication();
  session.AttachWorkbooks();
  if (!session.OpenWorkbook(from)) return false;
  session.SelectSheet(1);
  session.SetRangeStart(position);
  session.SetRangeEnd(position);
  // A failed write skips the save, so `to` is not written in that case. The session is closed and
  // released either way.
  const bool saved = session.WriteRangeValue(text) && session.SaveWorkbookAs(to);
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  session.ReleaseApplication();
  return saved;
}

// The before-save hook comes last here so that it can be left out, but Hooked takes it ahead of
// the after-save hook. The hooks share one type, so the compiler would not notice a swap.
workbook::EngineOpeners HookedEngines(FileHook afterRead, FileHook afterSave, FileHook beforeSave) {
  const workbook::EngineOpeners engines = workbook::DefaultEngines();
  return {Hooked(engines.zipPackage, afterRead, beforeSave, afterSave),
          Hooked(engines.compoundFile, afterRead, beforeSave, afterSave)};
}

batch::CommandInputs FindReplaceInputs(const std::string& find, const std::string& replace) {
  batch::CommandInputs inputs;
  inputs.position = "A2";
  inputs.findReplaceTicked = true;
  inputs.operand1 = find;
  inputs.operand2 = replace;
  return inputs;
}

batch::CommandInputs ClearAddInputs(batch::ClearAddOp op, const std::string& operand) {
  batch::CommandInputs inputs;
  inputs.position = "A2";
  inputs.clearAddTicked = true;
  inputs.clearAddOp = op;
  // The operation decides which box holds the operand. With "x", RemoveText gives "x" and the
  // placeholder, ClearAll gives the placeholder twice and drops "x", and any other operation gives
  // the placeholder and "x".
  inputs.operand1 = op == batch::ClearAddOp::RemoveText ? operand : batch::kUnusedOperand;
  inputs.operand2 = op == batch::ClearAddOp::RemoveText || op == batch::ClearAddOp::ClearAll
                        ? batch::kUnusedOperand
                        : operand;
  return inputs;
}

batch::CommandEnvironment QuietEnvironment() {
  batch::CommandEnvironment environment;
  // Answers with an empty list, so the result does not depend on what runs on the test machine.
  environment.processList = [] { return std::vector<platform::RunningProcess>{}; };
  return environment;
}

RunResult RunStartCommand(batch::CommandInputs inputs, const std::string& folder,
                          const batch::CommandEnvironment& environment,
                          std::function<void()> onPendingEvents,
                          std::optional<workbook::EngineOpeners> engines) {
  RecordingHost host;
  host.onPendingEvents = std::move(onPendingEvents);
  // `inputs` is a copy, so the caller's object keeps its own folder.
  inputs.fixedFolder = folder;
  workbook::WorkbookSession session =
      engines ? workbook::WorkbookSession(std::move(*engines)) : workbook::WorkbookSession();
  batch::PathList paths;
  batch::StartCommand(inputs, paths, session, host, environment);
  return {host.resultList, host.reports};
}

bool OnOneFileSystem(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  // Equal device numbers mean one file system. If either path cannot be read the answer is false.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

}  // namespace tessaly::testing

#include "app/cli/CliHost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "app/cli/Interrupt.h"
#include "app/cli/ProgressLine.h"
#include "app/cli/TargetLabel.h"
#include "text/JsonText.h"

namespace tessaly::cli {
namespace {

using text::JsonPathMembers;
using text::JsonString;

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The JSON value of a text that may be absent: null when empty.
std::string JsonStringOrNull(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

// A failed workbook's object also says why; the others have no reason to give.
std::string ReasonMember(const batch::WorkbookReport& report) {
  if (report.failure.empty()) return {};
  return ", \"reason\": " + JsonStringOrNull(report.reason);
}

}  // namespace

CliHost::CliHost(CliCommand command, std::string folder, const batch::PathList& paths,
                 CliOutput output)
    : command_(command), folder_(std::move(folder)), paths_(paths), output_(output) {}

void CliHost::ShowMessage(const std::string& text, const std::string& caption,
                          batch::MessageIcon /*icon*/) {
  ClearProgress();
  std::fprintf(output_.err, "%s: %s\n", caption.c_str(), text.c_str());
}

void CliHost::AppendToFileList(const std::string& text) {
  fileList_ += text;
  ++fileCount_;
  const std::string path = WithoutLineEnd(text);
  if (command_ == CliCommand::Run || command_ == CliCommand::Undo) {
    DrawProgress(fileCount_ - 1, path);
  } else if (command_ == CliCommand::List) {
    if (output_.json) {
      jsonObjects_.push_back("{" + JsonPathMembers(path) + "}");
    } else {
      PrintLine(path);
    }
  }
}

// Each workbook's lines come with its report.
void CliHost::AppendToResultList(const std::string& /*text*/) { ++resultCount_; }

void CliHost::WorkbookTreated(const batch::WorkbookReport& report) {
  if (!report.failure.empty()) anyFailure_ = true;
  if (output_.report && output_.report->Add(report, output_.cells) != 0) outputFailed_ = true;
  if (output_.json) {
    AddJsonObjects(report);
  } else {
    PrintReport(report);
  }
  DrawProgress(command_ == CliCommand::Preview ? resultCount_ : fileCount_, report.path);
}

// A run with several targets gives each cell its line, and so does the undo of a workbook
// in which the run changed several cells.
bool CliHost::LinePerTarget(const batch::WorkbookReport& report) const {
  return output_.severalTargets || (command_ == CliCommand::Undo && report.targets.size() > 1);
}

// With several targets, a line per target cell ("PATH<TAB>SHEET!CELL<TAB>RESULT") and, for
// a run, the workbook's own line after them; otherwise the workbook's line alone.
void CliHost::PrintReport(const batch::WorkbookReport& report) {
  if (LinePerTarget(report)) {
    for (const batch::TargetReport& target : report.targets)
      PrintLine(report.path + "\t" + TargetLabel(target.sheet, target.cell) + "\t" +
                WithoutLineEnd(target.line));
    if (command_ == CliCommand::Preview && !report.targets.empty()) return;
  }
  PrintLine(report.path + "\t" + WithoutLineEnd(report.line));
}

// One object per target cell; a workbook that did not open or lacks the sheet has one per
// cell asked for, its sheet unknown.
void CliHost::AddJsonObjects(const batch::WorkbookReport& report) {
  std::vector<batch::TargetReport> targets = report.targets;
  if (targets.empty()) {
    for (const std::string& cell : output_.cells) {
      batch::TargetReport unknown;
      unknown.cell = cell;
      unknown.line = report.line;
      targets.push_back(std::move(unknown));
    }
  }
  for (const batch::TargetReport& target : targets) {
    const std::string sheet = report.targets.empty() ? "null" : JsonString(target.sheet);
    const std::string line = WithoutLineEnd(LinePerTarget(report) ? target.line : report.line);
    std::string object = "{" + JsonPathMembers(report.path) + ", \"sheet\": " + sheet +
                         ", \"cell\": " + JsonString(target.cell) +
                         ", \"line\": " + JsonString(line);
    if (command_ == CliCommand::Run || command_ == CliCommand::Undo) {
      batch::WorkbookReport failure = report;
      if (!target.failure.empty()) failure.failure = target.failure;
      object += std::string(", \"changed\": ") + (target.changed ? "true" : "false") +
                ", \"oldValue\": " + JsonString(target.oldValue) +
                ", \"newValue\": " + JsonString(target.newValue) +
                ", \"failure\": " + JsonStringOrNull(failure.failure) + ReasonMember(failure);
    } else if (!report.reason.empty()) {
      object +=
          ", \"reason\": " + JsonString(report.reason);  // a workbook the preview could not read
    }
    jsonObjects_.push_back(object + "}");
  }
}

// A report that cannot be written stops the run as Ctrl-C would: nobody would learn what
// the following workbooks became.
bool CliHost::ProcessPendingEvents() { return !InterruptRequested() && !outputFailed_; }

void CliHost::Finish() {
  ClearProgress();
  if (!output_.json) return;
  std::string out = "[";
  for (std::size_t i = 0; i < jsonObjects_.size(); ++i) {
    out += (i == 0 ? "\n  " : ",\n  ") + jsonObjects_[i];
  }
  out += jsonObjects_.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), output_.out);
  std::fflush(output_.out);
}

void CliHost::PrintLine(const std::string& line) {
  ClearProgress();
  const bool written = std::fwrite(line.data(), 1, line.size(), output_.out) == line.size() &&
                       std::fputc('\n', output_.out) != EOF && std::fflush(output_.out) == 0;
  if (!written) outputFailed_ = true;
}

void CliHost::DrawProgress(std::size_t done, const std::string& current) {
  if (!output_.progress) return;
  winsize size{};
  const int columns =
      ::ioctl(::fileno(output_.err), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  const std::string line = FitProgressLine(done, paths_.size(), current, columns);
  std::fprintf(output_.err, "\r\033[K%s", line.c_str());
  std::fflush(output_.err);
  progressShown_ = true;
}

void CliHost::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", output_.err);
  std::fflush(output_.err);
  progressShown_ = false;
}

}  // namespace tessaly::cli

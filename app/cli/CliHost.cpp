#include "app/cli/CliHost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "app/cli/Interrupt.h"
#include "app/cli/JsonText.h"
#include "app/cli/ProgressLine.h"

namespace tessaly::cli {
namespace {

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
  if (command_ == CliCommand::Run) {
    DrawProgress(fileCount_ - 1, path);
  } else if (command_ == CliCommand::List) {
    if (output_.json) {
      jsonObjects_.push_back("{\"path\": " + JsonString(path) + "}");
    } else {
      PrintLine(path);
    }
  }
}

void CliHost::AppendToResultList(const std::string& text) {
  const std::size_t index = resultCount_++;
  if (command_ != CliCommand::Preview) return;
  const std::string path = index < paths_.size() ? paths_[index] : std::string();
  // The JSON object comes with the workbook's report, which has the reason.
  if (!output_.json) PrintLine(path + "\t" + WithoutLineEnd(text));
  DrawProgress(index + 1, path);
}

void CliHost::WorkbookTreated(const batch::WorkbookReport& report) {
  if (command_ == CliCommand::Preview) {
    if (output_.json) {
      const std::string reason = report.reason.empty() ? "" : ", \"reason\": " + JsonString(report.reason);
      jsonObjects_.push_back("{\"path\": " + JsonString(report.path) +
                             ", \"line\": " + JsonString(WithoutLineEnd(report.line)) + reason + "}");
    }
    return;
  }
  if (!report.failure.empty()) anyFailure_ = true;
  const std::string line = WithoutLineEnd(report.line);
  if (output_.json) {
    jsonObjects_.push_back(
        "{\"path\": " + JsonString(report.path) + ", \"line\": " + JsonString(line) +
        ", \"changed\": " + (report.changed ? "true" : "false") +
        ", \"oldValue\": " + JsonString(report.oldValue) +
        ", \"newValue\": " + JsonString(report.newValue) +
        ", \"failure\": " + JsonStringOrNull(report.failure) + ReasonMember(report) + "}");
  } else {
    PrintLine(report.path + "\t" + line);
  }
  DrawProgress(fileCount_, report.path);
}

bool CliHost::ProcessPendingEvents() { return !InterruptRequested(); }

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
  std::fwrite(line.data(), 1, line.size(), output_.out);
  std::fputc('\n', output_.out);
  std::fflush(output_.out);
}

void CliHost::DrawProgress(std::size_t done, const std::string& current) {
  if (!output_.progress) return;
  winsize size {};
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

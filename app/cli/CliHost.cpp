#include "app/cli/CliHost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/cli/Interrupt.h"
#include "app/cli/JsonText.h"
#include "app/cli/ProgressLine.h"

namespace tessaly::cli {
namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

CliHost::CliHost(CliCommand command, std::string folder, const batch::PathList& paths, bool json,
                 bool showProgress)
    : command_(command),
      folder_(std::move(folder)),
      paths_(paths),
      json_(json),
      showProgress_(showProgress) {}

void CliHost::ShowMessage(const std::string& text, const std::string& caption,
                          batch::MessageIcon /*icon*/) {
  ClearProgress();
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  messages_.push_back(text);
}

void CliHost::AppendToFileList(const std::string& text) {
  fileList_ += text;
  ++fileCount_;
  const std::string path = WithoutLineEnd(text);
  if (command_ == CliCommand::Run) {
    DrawProgress(fileCount_ - 1, path);
  } else if (command_ == CliCommand::List) {
    if (json_) {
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
  const std::string line = WithoutLineEnd(text);
  if (json_) {
    jsonObjects_.push_back("{\"path\": " + JsonString(path) + ", \"line\": " + JsonString(line) +
                           "}");
  } else {
    PrintLine(path + "\t" + line);
  }
  DrawProgress(index + 1, path);
}

void CliHost::WorkbookTreated(const batch::WorkbookReport& report) {
  if (!report.failure.empty()) anyFailure_ = true;
  const std::string line = WithoutLineEnd(report.line);
  if (json_) {
    jsonObjects_.push_back(
        "{\"path\": " + JsonString(report.path) + ", \"line\": " + JsonString(line) +
        ", \"changed\": " + (report.changed ? "true" : "false") +
        ", \"oldValue\": " + JsonString(report.oldValue) +
        ", \"newValue\": " + JsonString(report.newValue) + ", \"failure\": " +
        (report.failure.empty() ? std::string("null") : JsonString(report.failure)) + "}");
  } else {
    PrintLine(report.path + "\t" + line);
  }
  DrawProgress(fileCount_, report.path);
}

void CliHost::ProcessPendingEvents() {
  if (!InterruptRequested()) return;
  Finish();
  std::fputs("tessaly-cli: interrupted; the workbooks not listed were not treated\n", stderr);
  std::exit(InterruptedStatus());
}

void CliHost::EndProgram(int /*exitCode*/) { ended_ = true; }

bool CliHost::MessageShown(const std::string& text) const {
  return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
}

void CliHost::Finish() {
  ClearProgress();
  if (!json_) return;
  std::string out = "[";
  for (std::size_t i = 0; i < jsonObjects_.size(); ++i) {
    out += (i == 0 ? "\n  " : ",\n  ") + jsonObjects_[i];
  }
  out += jsonObjects_.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

void CliHost::PrintLine(const std::string& line) {
  ClearProgress();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void CliHost::DrawProgress(std::size_t done, const std::string& current) {
  if (!showProgress_) return;
  winsize size {};
  const int columns =
      ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  const std::string line = FitProgressLine(done, paths_.size(), current, columns);
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  progressShown_ = true;
}

void CliHost::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown_ = false;
}

}  // namespace tessaly::cli

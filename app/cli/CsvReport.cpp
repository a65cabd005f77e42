/*
 * Writes the report file row by row while the run goes on, so the rows of finished workbooks are
 * there even if the run ends early. Create has to succeed before Add is used; both build their
 * rows with WriteRow, which passes each field through CsvField. An errno value from the file goes
 * straight up to the caller, with 0 for success.
 */
#include "app/cli/CsvReport.h"

#include "text/Utf8.h"

namespace tessaly::cli {
namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string valid;
  while (!text.empty()) {
    const auto decoded = text::DecodeUtf8(text);
    // An undecodable byte counts as one, so the loop moves on and the valid text after it is kept.
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded) {
      valid.append(text.substr(0, length));
    } else {
      valid += "\xEF\xBF\xBD";
    }
    text.remove_prefix(length);
  }
  if (valid.find_first_of("\",\r\n") == std::string::npos) return valid;
  std::string quoted = "\"";
  for (const char c : valid) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int CsvReport::Create(const std::string& path) {
  if (const int error = file_.CreateNew(path, 0644); error != 0) return error;
  if (const int error = file_.Write("\xEF\xBB\xBF"); error != 0) return error;
  return WriteRow({"path", "sheet", "cell", "old value", "new value", "result", "reason"});
}

int CsvReport::Add(const batch::WorkbookReport& report, const std::vector<std::string>& cells) {
  std::vector<batch::TargetReport> targets = report.targets;
  // A workbook that gave no targets still shows up: one row per position asked for, or a single
  // row with an empty cell when there are none.
  if (targets.empty()) {
    for (const std::string& cell : cells.empty() ? std::vector<std::string>{""} : cells) {
      batch::TargetReport unknown;
      unknown.cell = cell;
      targets.push_back(std::move(unknown));
    }
  }
  for (const batch::TargetReport& target : targets) {
    // Several targets: each its own line; one: the workbook's line, file steps included.
    const std::string& line = report.targets.size() > 1 ? target.line : report.line;
    // With several targets, a target's own failure goes before the workbook's reason.
    const std::string& reason =
        target.failure.empty() || report.targets.size() <= 1 ? report.reason : target.failure;
    if (const int error = WriteRow({report.path, target.sheet, target.cell, target.oldValue,
                                    target.newValue, WithoutLineEnd(line), reason});
        error != 0)
      return error;
  }
  return file_.Sync();
}

int CsvReport::WriteRow(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + CsvField(fields[i]);
  return file_.Write(row + "\r\n");
}

}  // namespace tessaly::cli

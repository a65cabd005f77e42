#pragma once
// The command-line program's host: the folder comes from the arguments, messages go to
// stderr as "caption: text", every workbook's line to stdout (or into one JSON array).

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/CliArguments.h"
#include "app/cli/CsvReport.h"
#include "batch/BatchHost.h"
#include "batch/DirectoryScan.h"

namespace tessaly::cli {

// Where and how the host prints.
struct CliOutput {
  std::FILE* out = stdout;  // the lines, or the JSON array
  std::FILE* err = stderr;  // the messages and the progress bar
  bool json = false;        // one JSON array at the end instead of a line per workbook
  bool progress = false;    // a progress bar on `err` (when it is a terminal)
  // The cells asked for; with several targets a workbook gets a line per target cell.
  std::vector<std::string> cells;
  bool severalTargets = false;
  CsvReport* report = nullptr;  // --report: a row per target as the run goes
};

class CliHost final : public batch::BatchHost {
 public:
  // `paths` is the PathList the commands fill; the host reads it for the total and for
  // the path of each preview line.
  CliHost(CliCommand command, std::string folder, const batch::PathList& paths, CliOutput output);

  void ShowMessage(const std::string& text, const std::string& caption,
                   batch::MessageIcon icon) override;
  std::string AskForFolder() override { return folder_; }
  void ClearFileList() override { fileList_.clear(); }
  void AppendToFileList(const std::string& text) override;
  void ClearResultList() override { resultCount_ = 0; }
  void AppendToResultList(const std::string& text) override;
  std::string FileListText() override { return fileList_; }
  void FocusPositionBox() override {}
  void UntickModeBoxes() override {}
  void EnablePreviewButton() override {}
  // False once Ctrl-C (or SIGTERM, SIGHUP) came, or a line could not be written: the
  // command stops between workbooks, or between folders of the scan.
  bool ProcessPendingEvents() override;
  // The command returns Refused right after; its outcome gives the exit status.
  void EndProgram(int /*exitCode*/) override {}
  void WorkbookTreated(const batch::WorkbookReport& report) override;

  // Prints the JSON array (with --json) and removes the progress bar.
  void Finish();
  bool AnyWorkbookFailed() const { return anyFailure_; }
  bool OutputFailed() const { return outputFailed_; }

 private:
  void PrintLine(const std::string& line);
  bool LinePerTarget(const batch::WorkbookReport& report) const;
  void PrintReport(const batch::WorkbookReport& report);
  void AddJsonObjects(const batch::WorkbookReport& report);
  void DrawProgress(std::size_t done, const std::string& current);
  void ClearProgress();

  CliCommand command_;
  std::string folder_;
  const batch::PathList& paths_;
  CliOutput output_;
  bool progressShown_ = false;
  std::string fileList_;
  std::size_t fileCount_ = 0;
  std::size_t resultCount_ = 0;
  std::vector<std::string> jsonObjects_;
  bool anyFailure_ = false;
  bool outputFailed_ = false;
};

}  // namespace tessaly::cli

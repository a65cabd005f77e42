#pragma once
// What the status bar's last panel says about a command that treats workbooks (the start
// command and the preview): "n / N" while it works, n the workbooks done of the N found;
// after a run the counts of changed, unchanged and failed workbooks.

#include <cstddef>

#include "batch/BatchHost.h"

namespace tessaly::ui {

class StatusBarPanels;

class RunProgress {
 public:
  // What a command reports: the pre-read nothing, the preview its progress, a run its
  // progress and then its counts.
  enum class Report { Nothing, Progress, ProgressAndCounts };

  explicit RunProgress(StatusBarPanels& panels) : panels_(panels) {}

  void Begin(Report report);
  // The command starts its work (it empties the result list): the panel is emptied.
  void WorkStarted();
  // One more workbook of `total` was treated.
  void WorkbookDone(std::size_t total);
  // The run's account of a treated workbook.
  void Counted(const batch::WorkbookReport& report);
  // The command ended: a run shows its counts; a preview keeps its last "n / N".
  void End();

 private:
  void ResetCounts();

  StatusBarPanels& panels_;
  Report report_ = Report::Nothing;
  std::size_t done_ = 0;
  std::size_t counted_ = 0;
  int changed_ = 0;
  int unchanged_ = 0;
  int failed_ = 0;
};

}  // namespace tessaly::ui

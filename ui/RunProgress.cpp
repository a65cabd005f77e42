#include "ui/RunProgress.h"

#include <QString>

#include "ui/StatusBarPanels.h"

namespace tessaly::ui {

void RunProgress::Begin(Report report) {
  report_ = report;
  ResetCounts();
}

void RunProgress::WorkStarted() {
  ResetCounts();
  panels_.ShowInLastPanel(QString());
}

void RunProgress::ResetCounts() {
  done_ = counted_ = 0;
  changed_ = unchanged_ = failed_ = 0;
}

void RunProgress::WorkbookDone(std::size_t total) {
  ++done_;
  if (report_ != Report::Nothing)
    panels_.ShowInLastPanel(QStringLiteral("%1 / %2").arg(done_).arg(total));
}

// A workbook whose line tells of a failure counts as failed, even where its file changed
// (a move-out that failed), as the command-line program's exit status counts it.
void RunProgress::Counted(const batch::WorkbookReport& report) {
  ++counted_;
  if (!report.failure.empty())
    ++failed_;
  else if (report.changed)
    ++changed_;
  else
    ++unchanged_;
}

void RunProgress::End() {
  if (report_ == Report::ProgressAndCounts && counted_ > 0)
    panels_.ShowInLastPanel(
        QStringLiteral("改 %1 · 未改 %2 · 失败 %3").arg(changed_).arg(unchanged_).arg(failed_));
  report_ = Report::Nothing;
}

}  // namespace tessaly::ui

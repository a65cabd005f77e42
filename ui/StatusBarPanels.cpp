#include "ui/StatusBarPanels.h"

#include <QLabel>
#include <QStatusBar>
#include <algorithm>

namespace tessaly::ui {
namespace {

struct PanelLayout {
  int left;
  int width;
  const char* text;
};

constexpr PanelLayout kPanels[] = {{0, 200, "Tessaly"},
                                   {200, 150, "Alt+F1：其它设置"},
                                   {350, 150, "免费 共享 交流"},
                                   {500, 150, "版本 " TESSALY_VERSION},
                                   {650, 50, ""}};
constexpr int kHeight = 20;
constexpr int kIndent = 2;

// The width a panel needs to show `text` whole: its frame, the indent on both sides.
int NeededWidth(const QLabel& panel, const QString& text) {
  return panel.fontMetrics().horizontalAdvance(text) + 2 * (kIndent + panel.frameWidth()) + 2;
}

}  // namespace

StatusBarPanels::StatusBarPanels(QStatusBar& bar) : bar_(bar) {
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    auto* label = new QLabel(QString::fromUtf8(kPanels[i].text), &bar);
    label->setObjectName(QStringLiteral("面板%1").arg(i + 1));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(kIndent);
    panels_[i] = label;
  }
  Place(0);
}

void StatusBarPanels::ShowInLastPanel(const QString& text) {
  QLabel& last = *panels_.back();
  last.setText(text);
  const int shown = bar_.width() - kPanels[4].left;
  const int firstPanelRoom = kPanels[0].width - NeededWidth(*panels_[0], panels_[0]->text());
  const int shift =
      text.isEmpty() ? 0 : std::clamp(NeededWidth(last, text) - shown, 0, firstPanelRoom);
  Place(shift);
}

// Panels two to four keep their widths and move left by `shift`; the first narrows by it
// and the last takes it, reaching to the bar's right end.
void StatusBarPanels::Place(int shift) {
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    const PanelLayout& panel = kPanels[i];
    const int left = i == 0 ? 0 : panel.left - shift;
    int width = panel.width;
    if (i == 0) width -= shift;
    if (i + 1 == panels_.size() && shift > 0) width = bar_.width() - left;
    panels_[i]->setGeometry(left, 0, width, kHeight);
  }
}

}  // namespace tessaly::ui

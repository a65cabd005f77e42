#pragma once
// What the window tests share: a temporary run directory, dialogs answered by the test,
// waiting for a modal window, and screenshots.

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "ui/WindowDialogs.h"

namespace tessaly::ui::testing {

struct ShownMessage {
  std::string text;
  std::string caption;
  batch::MessageIcon icon;
  bool operator==(const ShownMessage&) const = default;
};

// Records every message and answers folder questions from a queue (empty: cancelled).
struct AnsweringDialogs {
  std::vector<ShownMessage> messages;
  std::deque<std::string> folders;
  int folderQuestions = 0;
  std::vector<int> endedWith;

  WindowDialogs Dialogs() {
    return WindowDialogs{
        [this](const std::string& text, const std::string& caption, batch::MessageIcon icon) {
          messages.push_back({text, caption, icon});
        },
        [this] {
          ++folderQuestions;
          if (folders.empty()) return std::string();
          std::string folder = folders.front();
          folders.pop_front();
          return folder;
        },
        [this](int code) { endedWith.push_back(code); }};
  }
};

// The run directory of a test: the settings file is its text followed by "配置.ini", so the
// directory is a subfolder of a temporary folder and the file lies beside it.
struct TempRunDirectory {
  QTemporaryDir root;
  std::string path = (root.path() + QStringLiteral("/prog")).toStdString();
  std::string SettingsFile() const { return path + "配置.ini"; }
};

// Runs `action` once the next modal window is shown (its exec() is running).
inline void WhenModalShown(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, ticks] {
    QWidget* modal = QApplication::activeModalWidget();
    if (++*ticks > 500) {  // never shown: give up rather than act on a later window
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    QPointer<QWidget> shown(modal);
    action(modal);
    // A failed check returns early from the action: close the window so the test ends.
    if (shown && shown->isVisible()) shown->close();
  });
  timer->start();
}

// Runs `action` once a popup menu is shown (its exec() is running).
inline void WhenPopupShown(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0, [action] {
    QWidget* popup = QApplication::activePopupWidget();
    action(popup);
  });
}

inline void SaveScreenshot(QWidget& window, const QString& name) {
  QDir().mkpath(QStringLiteral(TESSALY_SCREENSHOT_DIR));
  window.grab().save(QStringLiteral(TESSALY_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

template <typename Unit>
Unit* FindUnit(QWidget& window, const char* name) {
  return window.findChild<Unit*>(QString::fromUtf8(name));
}

}  // namespace tessaly::ui::testing

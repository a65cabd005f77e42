#pragma once
// Program faults: an exception that reaches the event loop or main shows "运行时出错!" with
// the fault's code and description under the caption "错误", and the process ends with -1.

#include <QApplication>
#include <exception>
#include <string>

namespace tessaly::ui {

inline constexpr int kFaultExitCode = 255;

// "运行时出错!" followed by the fault's code and description.
std::string ProgramFaultText(const std::exception_ptr& fault);
// Shows the fault and ends the process; does not return.
[[noreturn]] void EndWithProgramFault(const std::exception_ptr& fault);

// The window program's application: a handler that throws ends the program as a fault.
class TessalyApplication : public QApplication {
 public:
  TessalyApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tessaly::ui

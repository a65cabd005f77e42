/*
 * Turns an exception that escapes an event handler into an error report and ends the process. The
 * application's notify catches it, Describe picks a code and description, and EndWithProgramFault
 * writes the text to stderr, shows it in a message box if an application object exists, and exits.
 */
#include "ui/ProgramFault.h"

#include <unistd.h>

#include <QMessageBox>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tessaly::ui {
namespace {

struct Fault {
  int code;
  std::string description;
};

// Codes by kind of fault, so that a report names what went wrong.
Fault Describe(const std::exception_ptr& fault) {
  try {
    // The pointer must not be null. Handlers are tried in order, so std::exception, a base of the
    // three types before it, follows them: an out_of_range gives 1, not 3.
    std::rethrow_exception(fault);
  } catch (const std::system_error& e) {
    return {e.code().value(), e.what()};
  } catch (const std::out_of_range& e) {
    return {1, e.what()};
  } catch (const std::bad_alloc& e) {
    return {2, e.what()};
  } catch (const std::exception& e) {
    return {3, e.what()};
  } catch (...) {
    return {4, "unknown exception"};
  }
}

}  // namespace

std::string ProgramFaultText(const std::exception_ptr& fault) {
  const Fault described = Describe(fault);
  return "运行时出错!\n错误代码：" + std::to_string(described.code) + "\n错误描述：" +
         described.description;
}

void EndWithProgramFault(const std::exception_ptr& fault) {
  const std::string text = ProgramFaultText(fault);
  std::fprintf(stderr, "%s\n", text.c_str());
  if (qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
  // _exit does not flush stdio buffers, so pending output is written here.
  std::fflush(nullptr);
  // Ends at once: the state that threw is not trusted to run destructors.
  _exit(kFaultExitCode);
}

TessalyApplication::TessalyApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessalyApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // This call does not return, so no result follows it.
    EndWithProgramFault(std::current_exception());
  }
}

}  // namespace tessaly::ui

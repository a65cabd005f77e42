#pragma once
// Ctrl-C (or SIGTERM, or the terminal closing) while a command runs: the first signal lets
// the workbook being treated finish (so no temporary file is left and no workbook is half
// done) and stops at the next point where pending events are processed; a second one ends
// the program at once.

#include <signal.h>

#include <array>

namespace tessaly::cli {

// Catches the three signals while it lives, from a state where none came; the handlers
// that were there before are put back at its end.
class InterruptCatch {
 public:
  InterruptCatch();
  ~InterruptCatch();
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;

 private:
  std::array<struct sigaction, 3> previous_{};
};

bool InterruptRequested();

// The exit status of a run stopped this way: 128 + the signal, as shells report it
// (130 for Ctrl-C).
int InterruptedStatus();

}  // namespace tessaly::cli

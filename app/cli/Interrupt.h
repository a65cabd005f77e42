#pragma once
// Ctrl-C while a command runs: the first one lets the workbook being treated finish (so no
// temporary file is left and no workbook is half done) and stops at the next point where
// pending events are processed; a second one ends the program at once.

namespace tessaly::cli {

void CatchInterrupt();
bool InterruptRequested();

// The exit status of a run stopped this way (128 + SIGINT, as shells report it).
inline constexpr int kInterrupted = 130;

}  // namespace tessaly::cli

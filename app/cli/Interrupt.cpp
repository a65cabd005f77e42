/*
 * The handler stores the first signal in one flag, which InterruptRequested polls and
 * InterruptedStatus adds to 128; that status means something only once a signal came.
 */
#include "app/cli/Interrupt.h"

namespace tessaly::cli {
namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_signal = 0;

void OnInterrupt(int signal) {
  // The first signal decides the status: Ctrl-C followed by SIGTERM still gives 130.
  if (g_signal == 0) g_signal = signal;
  ::signal(signal, SIG_DFL);
}

}  // namespace

InterruptCatch::InterruptCatch() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptCatch::~InterruptCatch() {
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &previous_[i], nullptr);
}

bool InterruptRequested() { return g_signal != 0; }

int InterruptedStatus() { return 128 + g_signal; }

}  // namespace tessaly::cli

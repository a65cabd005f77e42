#include "app/cli/Interrupt.h"

#include <signal.h>

#include <initializer_list>

namespace tessaly::cli {
namespace {

volatile sig_atomic_t g_signal = 0;

void OnInterrupt(int signal) {
  if (g_signal == 0) g_signal = signal;
  ::signal(signal, SIG_DFL);
}

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool InterruptRequested() { return g_signal != 0; }

int InterruptedStatus() { return 128 + g_signal; }

}  // namespace tessaly::cli

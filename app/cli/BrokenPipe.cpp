/*
 * Swaps the process-wide SIGPIPE action for SIG_IGN on construction and restores the saved action
 * on destruction.
 */
#include "app/cli/BrokenPipe.h"

namespace tessaly::cli {

BrokenPipeIgnored::BrokenPipeIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous_);
}

BrokenPipeIgnored::~BrokenPipeIgnored() { ::sigaction(SIGPIPE, &previous_, nullptr); }

}  // namespace tessaly::cli

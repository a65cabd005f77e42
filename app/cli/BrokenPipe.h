#pragma once
// An output closed early (`tessaly-cli ... | head -1`) must not kill the program with
// SIGPIPE in the middle of a workbook: the write fails instead, and the run stops after
// the workbook in hand, with its folders synced.

#include <signal.h>

namespace tessaly::cli {

// SIGPIPE is ignored while it lives; the handler that was there before is put back.
class BrokenPipeIgnored {
 public:
  BrokenPipeIgnored();
  ~BrokenPipeIgnored();
  BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
  BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace tessaly::cli

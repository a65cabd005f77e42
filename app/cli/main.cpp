// tessaly-cli: the batch commands for scripts and terminals.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliRun.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv) {
  using namespace tessaly::cli;
  tessaly::platform::KeepWorkbookBuffersInHeap();
  try {
    CliContext context;
    // Standard error redirected to a file or a pipe gets no progress bar.
    context.progress = ::isatty(STDERR_FILENO) == 1;
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), context);
  } catch (const std::system_error& fault) {
    // This handler has to stand before the one for std::exception, its base class, or the error
    // code would be lost; the other faults print -1 in its place.
    std::fprintf(stderr, "错误: 运行时出错! %d %s\n", fault.code().value(), fault.what());
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "错误: 运行时出错! -1 %s\n", fault.what());
  } catch (...) {
    std::fprintf(stderr, "错误: 运行时出错! -1 unknown fault\n");
  }
  return kProgramFault;
}

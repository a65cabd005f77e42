// The folder scan over the generated tree of 100,000 files in 10,000 folders (bench/run
// generates it), the part of a listing that does not depend on the engines.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "batch/DirectoryScan.h"

namespace {

void ScanTree(benchmark::State& state) {
  const std::string root = std::string(TESSALY_BENCH_CORPUS_DIR) + "/scan";
  struct stat st {};
  if (::stat((root + "/.done").c_str(), &st) != 0) {
    state.SkipWithError("no scan tree: run bench/make_corpus.py --only scan");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    tessaly::batch::PathList paths;
    tessaly::batch::DirectoryScan(root, "*.xls", paths, {});
    found = paths.size();
  }
  state.counters["workbooks"] = static_cast<double>(found);
}

BENCHMARK(ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

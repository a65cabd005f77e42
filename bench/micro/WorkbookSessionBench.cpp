// The engines on the large generated workbooks, through the session the batch drives:
// opening and reading a cell near the top (what opening costs), the last cell of the sheet
// (the cell scan of a whole large sheet), a shared string near the end of a large table
// (the shared-string lookup), and one edit saved as a new file (the whole rewrite).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "workbook/WorkbookSession.h"

namespace {

std::string CorpusFile(const std::string& name) {
  return std::string(TESSALY_BENCH_CORPUS_DIR) + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Opens the workbook, reads `cell` of the first sheet, closes it; the value read.
std::string ReadOnce(tessaly::workbook::WorkbookSession& session, const std::string& path,
                     const std::string& cell) {
  session.AttachWorkbooks();
  std::string value;
  if (session.OpenWorkbook(path)) {
    session.SelectSheet(1);
    session.SetRangeStart(cell);
    session.SetRangeEnd(cell);
    value = session.ReadRangeValue();
  }
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  return value;
}

void ReadCell(benchmark::State& state, const char* file, const char* cell, const char* expected) {
  const std::string path = CorpusFile(file);
  if (!Exists(path)) {
    state.SkipWithError("corpus missing: run bench/make_corpus.py --only large");
    return;
  }
  tessaly::workbook::WorkbookSession session;
  session.StartApplication();
  if (ReadOnce(session, path, cell) != expected) {
    state.SkipWithError("the cell does not hold the value the generator wrote");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadOnce(session, path, cell));
  session.QuitApplication();
  session.ReleaseApplication();
}

void EditAndSave(benchmark::State& state, const char* file) {
  const std::string path = CorpusFile(file);
  if (!Exists(path)) {
    state.SkipWithError("corpus missing: run bench/make_corpus.py --only large");
    return;
  }
  const std::string out = CorpusFile("scratch/micro-save-" + std::to_string(::getpid()) + "-" +
                                     std::string(file).substr(std::string(file).rfind('.')));
  ::mkdir(CorpusFile("scratch").c_str(), 0755);
  tessaly::workbook::WorkbookSession session;
  session.StartApplication();
  for (auto _ : state) {
    session.AttachWorkbooks();
    bool saved = false;
    if (session.OpenWorkbook(path)) {
      session.SelectSheet(1);
      session.SetRangeStart("A2");
      session.SetRangeEnd("A2");
      saved = session.WriteRangeValue("客户：新公司有限责任公司（编号 00000）") &&
              session.SaveWorkbookAs(out);
    }
    session.CloseAllWorkbooks();
    session.ReleaseWorkbooks();
    state.PauseTiming();
    ::unlink(out.c_str());
    state.ResumeTiming();
    if (!saved) {
      state.SkipWithError("the edit was not saved");
      break;
    }
  }
  session.QuitApplication();
  session.ReleaseApplication();
}

BENCHMARK_CAPTURE(ReadCell, xlsx_top, "large-xlsx/大表.xlsx", "A2",
                  "客户：旧公司有限责任公司（编号 00000）")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCell, xlsx_last_row, "large-xlsx/大表.xlsx", "J100000", "已结清")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCell, sst_first, "large-sst/共享字符串.xlsx", "A1", "文本000000-0")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCell, sst_last, "large-sst/共享字符串.xlsx", "I100000", "文本099999-8")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCell, xls_top, "large-xls/大表.xls", "A2",
                  "客户：旧公司有限责任公司（编号 00000）")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCell, xls_last_row, "large-xls/大表.xls", "J65000", "未结清")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditAndSave, xlsx, "large-xlsx/大表.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditAndSave, xls, "large-xls/大表.xls")->Unit(benchmark::kMillisecond);

}  // namespace

// What rewriting a large sheet part costs in zlib: inflating 50 MB of sheet XML, and
// deflating it again at several levels, in one stream or in independent blocks compressed
// in parallel (each block primed with the 32 KiB before it, ended by a sync flush, so the
// concatenation is one valid raw deflate stream). The sizes show what each choice costs
// in file size; the times what it saves.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr size_t kWindow = 32768;

// Sheet XML shaped like a writer's output: 10 cells a row, inline texts and numbers.
std::string SheetXml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\""
      "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  char buf[160];
  for (int row = 1; row <= kRows; ++row) {
    std::snprintf(buf, sizeof buf, "<row r=\"%d\" spans=\"1:10\">", row);
    xml += buf;
    for (int col = 0; col < 10; ++col) {
      const char letter = static_cast<char>('A' + col);
      if (col >= 2 && col <= 5) {
        std::snprintf(buf, sizeof buf, "<c r=\"%c%d\"><v>%.2f</v></c>", letter, row,
                      ((row * 37 + col * 11) % 10007) / 4.0);
      } else {
        std::snprintf(buf, sizeof buf,
                      "<c r=\"%c%d\" t=\"inlineStr\"><is><t>\xE5\xAE\xA2\xE6\x88\xB7%06d-%02d"
                      "</t></is></c>",
                      letter, row, row, (row * 7 + col) % 97);
      }
      xml += buf;
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

const std::string& Sheet() {
  static const std::string sheet = SheetXml();
  return sheet;
}

std::string DeflatePart(const std::string& in, size_t begin, size_t end, int level, bool last) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (begin > 0) {
    const size_t dict = std::min(begin, kWindow);
    deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(in.data() + begin - dict),
                         static_cast<uInt>(dict));
  }
  std::string out(deflateBound(&zs, end - begin) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + begin));
  zs.avail_in = static_cast<uInt>(end - begin);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

// Blocks of `blockSize` bytes deflated by `threads` workers, concatenated in order.
std::string DeflateBlocks(const std::string& in, int level, int threads, size_t blockSize) {
  const size_t blocks = (in.size() + blockSize - 1) / blockSize;
  std::vector<std::string> parts(blocks);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < blocks;) {
      parts[i] = DeflatePart(in, i * blockSize, std::min(in.size(), (i + 1) * blockSize), level,
                             i + 1 == blocks);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  std::string out;
  for (auto& p : parts) out += p;
  return out;
}

std::string Inflate(const std::string& in, size_t size) {
  std::string out(size, '\0');
  z_stream zs{};
  inflateInit2(&zs, -15);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string();
}

void InflateSheet(benchmark::State& state) {
  const std::string& sheet = Sheet();
  const std::string packed = DeflatePart(sheet, 0, sheet.size(), 6, true);
  for (auto _ : state) benchmark::DoNotOptimize(Inflate(packed, sheet.size()));
  state.SetBytesProcessed(state.iterations() * sheet.size());
}

// args: level, threads (1: one stream, no blocks)
void DeflateSheet(benchmark::State& state) {
  const std::string& sheet = Sheet();
  const int level = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const size_t blockSize = threads == 1 ? sheet.size() : 1 << 20;
  std::string packed = DeflateBlocks(sheet, level, threads, blockSize);
  if (Inflate(packed, sheet.size()) != sheet) {
    state.SkipWithError("the blocks do not inflate to the sheet");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(packed = DeflateBlocks(sheet, level, threads, blockSize));
  state.SetBytesProcessed(state.iterations() * sheet.size());
  state.counters["MB_in"] = sheet.size() / 1e6;
  state.counters["MB_out"] = packed.size() / 1e6;
}

BENCHMARK(InflateSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateSheet)
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{1, 3, 6}, {1}})
    ->ArgsProduct({{1, 6}, {2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

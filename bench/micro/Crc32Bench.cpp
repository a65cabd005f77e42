// The zip CRC of a buffer: zlib's table-driven crc32 against the folding Crc32, on a
// read-sized chunk and on a large sheet part.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "workbook/core/Crc32.h"

namespace {

std::vector<unsigned char> RandomBytes(std::size_t size) {
  std::mt19937 random(1);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

void BM_Crc32Zlib(benchmark::State& state) {
  const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Zlib)->Arg(64 << 10)->Arg(16 << 20);

void BM_Crc32Folded(benchmark::State& state) {
  const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessaly::workbook::Crc32(0, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Folded)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace

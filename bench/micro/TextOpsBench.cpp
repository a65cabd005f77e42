// The text operations on texts as long as a cell holds, in both code pages: a search
// that finds its text only at the end, a worst case for a naive search, and a replace
// with many occurrences.
#include <benchmark/benchmark.h>

#include <string>

#include "text/TextOps.h"

namespace {

using tessaly::text::CodePage;

// "旧公司" in UTF-8 and in code page 936.
const std::string kNeedleUtf8 = "\xE6\x97\xA7\xE5\x85\xAC\xE5\x8F\xB8";
const std::string kNeedle936 = "\xBE\xC9\xB9\xAB\xCB\xBE";

// Text of about `bytes` bytes that mixes double-byte characters and ASCII, without the needle.
std::string Filler(CodePage codePage, size_t bytes) {
  // "客户名称：有限责任" then ASCII, in each code page.
  const std::string unit =
      codePage == CodePage::Utf8
          ? "\xE5\xAE\xA2\xE6\x88\xB7\xE5\x90\x8D\xE7\xA7\xB0\xEF\xBC\x9A\xE6\x9C\x89\xE9\x99\x90"
            "\xE8\xB4\xA3\xE4\xBB\xBB No.12345 "
          : "\xBF\xCD\xBB\xA7\xC3\xFB\xB3\xC6\xA3\xBA\xD3\xD0\xCF\xDE\xD4\xF0\xC8\xCE No.12345 ";
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

const std::string& Needle(CodePage codePage) {
  return codePage == CodePage::Utf8 ? kNeedleUtf8 : kNeedle936;
}

void FindAtEnd(benchmark::State& state, CodePage codePage) {
  const std::string text = Filler(codePage, state.range(0)) + Needle(codePage);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessaly::text::FindText(text, Needle(codePage), 1, codePage));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void FindAdversarial(benchmark::State& state, CodePage codePage) {
  const std::string text(state.range(0), 'a');
  const std::string search = std::string(64, 'a') + "b";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessaly::text::FindText(text, search, 1, codePage));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void ReplaceMany(benchmark::State& state, CodePage codePage) {
  const std::string unit = Filler(codePage, 24) + Needle(codePage);
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += unit;
  const std::string replacement = codePage == CodePage::Utf8 ? "\xE6\x96\xB0" : "\xD0\xC2";  // 新
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tessaly::text::ReplaceSubText(text, Needle(codePage), replacement, 1, -1, codePage));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

// From a short cell to the longest one (32767 characters of three bytes).
constexpr int kShort = 64;
constexpr int kLong = 98304;

BENCHMARK_CAPTURE(FindAtEnd, utf8, CodePage::Utf8)->Range(kShort, kLong);
BENCHMARK_CAPTURE(FindAtEnd, cp936, CodePage::DoubleByte936)->Range(kShort, kLong);
BENCHMARK_CAPTURE(FindAdversarial, utf8, CodePage::Utf8)->Range(kShort, kLong);
BENCHMARK_CAPTURE(FindAdversarial, cp936, CodePage::DoubleByte936)->Range(kShort, kLong);
BENCHMARK_CAPTURE(ReplaceMany, utf8, CodePage::Utf8)->Range(kShort, kLong);
BENCHMARK_CAPTURE(ReplaceMany, cp936, CodePage::DoubleByte936)->Range(kShort, kLong);

}  // namespace

#pragma once
// Finding the first of a few bytes in a run of sheet XML, sixteen bytes at a time where
// SSE2 is there: the scans of a whole sheet look through every run of text and values
// for a handful of bytes, and most runs are shorter than a call of memchr is worth.

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly::workbook::xlsx {

// The first byte from `from` on that is one of `targets`, npos when none.
template <std::size_t N>
std::size_t FindAny(std::string_view s, std::size_t from, const std::array<char, N>& targets) {
  std::size_t i = from;
#if defined(__SSE2__)
  __m128i wanted[N];
  for (std::size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(targets[k]);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
    for (std::size_t k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < s.size(); ++i)
    for (const char t : targets)
      if (s[i] == t) return i;
  return std::string_view::npos;
}

}  // namespace tessaly::workbook::xlsx

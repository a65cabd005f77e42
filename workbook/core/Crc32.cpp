// CRC-32 by folding with carry-less multiplication, after Intel's "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ Instruction", in the bit-reflected domain of the
// zip CRC. Four 128-bit lanes fold 64 bytes a step; they are folded into one, which takes
// the remaining 16-byte blocks; a 128-bit remainder is folded to 64 bits and Barrett
// reduced to 32. Bytes after the last whole 16-byte block go through zlib's tables.
//
// The constants, with P = 0x104C11DB7 (the unreflected polynomial) and rev_n(v) v's low n
// bits reversed: each k is rev_32(x^e mod P) << 1 for the exponent e named beside it;
// mu is rev_33(floor(x^64 / P)) and the polynomial is rev_33(P). Crc32Test derives them
// again by polynomial arithmetic and compares.
#include "workbook/core/Crc32.h"

#include <immintrin.h>
#include <zlib.h>

namespace tessaly::workbook {
namespace {

constexpr std::uint64_t kFold4Low = 0x154442bd4;   // e = 4*128 + 32
constexpr std::uint64_t kFold4High = 0x1c6e41596;  // e = 4*128 - 32
constexpr std::uint64_t kFold1Low = 0x1751997d0;   // e = 128 + 32
constexpr std::uint64_t kFold1High = 0x0ccaa009e;  // e = 128 - 32
constexpr std::uint64_t kFold64 = 0x163cd6124;     // e = 64
constexpr std::uint64_t kPolynomial = 0x1db710641;
constexpr std::uint64_t kMu = 0x1f7011641;

// Below this the setup of the fold costs more than the tables.
constexpr std::size_t kFoldMinimum = 64;

// `x` times the constants in `k`: its low half by k's low, its high half by k's high.
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The inner (not inverted) CRC state after `size` bytes, a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(std::uint32_t state,
                                                                  const unsigned char* p,
                                                                  std::size_t size) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;

  const __m128i fold4 =
      _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
  for (; size >= 64; p += 64, size -= 64) {
    x1 = Fold(x1, fold4, Load(p));
    x2 = Fold(x2, fold4, Load(p + 16));
    x3 = Fold(x3, fold4, Load(p + 32));
    x4 = Fold(x4, fold4, Load(p + 48));
  }

  const __m128i fold1 =
      _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
  x1 = Fold(x1, fold1, x2);
  x1 = Fold(x1, fold1, x3);
  x1 = Fold(x1, fold1, x4);
  for (; size >= 16; p += 16, size -= 16) {
    x1 = Fold(x1, fold1, Load(p));
  }

  // 128 bits to 64: the low half times x^(128-32) into the high half...
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
  // ...then the low 32 bits times x^64 into the rest.
  const __m128i fold64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00));

  // Barrett reduction: the quotient by mu, times the polynomial, leaves the remainder.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPolynomial));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

}  // namespace

std::uint32_t Crc32Portable(std::uint32_t crc, const void* data, std::size_t size) {
  if (size == 0) {
    return crc;
  }
  return static_cast<std::uint32_t>(
      crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

bool Crc32FoldingAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return available;
}

std::uint32_t Crc32Folded(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (size < kFoldMinimum) {
    return Crc32Portable(crc, p, size);
  }
  const std::size_t blocks = size & ~std::size_t{15};
  const std::uint32_t folded = ~FoldBlocks(~crc, p, blocks);
  return Crc32Portable(folded, p + blocks, size - blocks);
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  if (size >= kFoldMinimum && Crc32FoldingAvailable()) {
    return Crc32Folded(crc, data, size);
  }
  return Crc32Portable(crc, data, size);
}

}  // namespace tessaly::workbook

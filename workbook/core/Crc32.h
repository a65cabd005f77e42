#pragma once
// The zip CRC-32 (zlib's crc32: reflected polynomial 0xEDB88320, inverted before and
// after, so chaining calls equals one call over the joined bytes). Crc32 picks the
// carry-less multiply folding on CPUs that have it and zlib's tables otherwise; both
// paths have a name of their own so the tests can check each against the other.

#include <cstddef>
#include <cstdint>

namespace tessaly::workbook {

// The CRC of `size` bytes at `data`, continuing from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

// zlib's table-driven crc32, for short inputs and CPUs without PCLMULQDQ.
std::uint32_t Crc32Portable(std::uint32_t crc, const void* data, std::size_t size);

// Whether this CPU has PCLMULQDQ and SSE4.1, which Crc32Folded needs.
bool Crc32FoldingAvailable();

// Folds with PCLMULQDQ; callable only where Crc32FoldingAvailable() holds.
std::uint32_t Crc32Folded(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace tessaly::workbook

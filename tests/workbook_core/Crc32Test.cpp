// The zip CRC against zlib's crc32 as an independent oracle: every short length at every
// alignment, long random buffers, chained calls, and both the folding and the table path
// by name. The folding constants are derived again here by polynomial arithmetic.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook {
namespace {

std::uint32_t ZlibCrc(std::uint32_t crc, const unsigned char* p, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, p, static_cast<z_size_t>(size)));
}

std::vector<unsigned char> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(random()); });
  return bytes;
}

using CrcFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct Path {
  const char* name;
  CrcFunction crc;
};

std::vector<Path> PathsOnThisCpu() {
  std::vector<Path> paths{{"Crc32", Crc32}, {"Crc32Portable", Crc32Portable}};
  if (Crc32FoldingAvailable()) {
    paths.push_back({"Crc32Folded", Crc32Folded});
  }
  return paths;
}

TEST(Crc32, EveryLengthUpTo1024AtEveryAlignmentMatchesZlib) {
  const auto bytes = RandomBytes(1024 + 16, 1);
  for (const Path& path : PathsOnThisCpu()) {
    for (std::size_t align = 0; align < 16; ++align) {
      for (std::size_t size = 0; size <= 1024; ++size) {
        const unsigned char* p = bytes.data() + align;
        ASSERT_EQ(path.crc(0, p, size), ZlibCrc(0, p, size))
            << path.name << " size " << size << " align " << align;
        // A running CRC in, as the engine's chained calls pass one.
        ASSERT_EQ(path.crc(0xdeadbeef, p, size), ZlibCrc(0xdeadbeef, p, size))
            << path.name << " size " << size << " align " << align;
      }
    }
  }
}

TEST(Crc32, LongRandomBuffersMatchZlib) {
  std::mt19937 random(2);
  for (int round = 0; round < 12; ++round) {
    const std::size_t size = random() % (4u << 20);
    const auto bytes = RandomBytes(size, random());
    for (const Path& path : PathsOnThisCpu()) {
      EXPECT_EQ(path.crc(0, bytes.data(), size), ZlibCrc(0, bytes.data(), size))
          << path.name << " size " << size;
    }
  }
}

TEST(Crc32, ZerosAndOnesMatchZlib) {
  // Runs of one value leave the fold's lanes equal, where a swapped constant still shows.
  for (unsigned char value : {0x00, 0xff}) {
    const std::vector<unsigned char> bytes(100000, value);
    for (const Path& path : PathsOnThisCpu()) {
      EXPECT_EQ(path.crc(0, bytes.data(), bytes.size()), ZlibCrc(0, bytes.data(), bytes.size()))
          << path.name << " value " << int{value};
    }
  }
}

TEST(Crc32, ChainedCallsSplitAtRandomPointsEqualOneCall) {
  std::mt19937 random(3);
  const auto bytes = RandomBytes(1 << 20, 4);
  const std::uint32_t whole = ZlibCrc(0, bytes.data(), bytes.size());
  for (const Path& path : PathsOnThisCpu()) {
    for (int round = 0; round < 20; ++round) {
      std::uint32_t crc = 0;
      for (std::size_t at = 0; at < bytes.size();) {
        // Mostly short pieces, now and then a long one, so both paths meet in one chain.
        const std::size_t piece = random() % 4 == 0 ? random() % 200000 : random() % 300;
        const std::size_t n = std::min(piece, bytes.size() - at);
        crc = path.crc(crc, bytes.data() + at, n);
        at += n;
      }
      EXPECT_EQ(crc, whole) << path.name << " round " << round;
    }
  }
}

// The remainder of x^exponent divided by the unreflected polynomial, over GF(2).
std::uint64_t XPowerModP(int exponent) {
  constexpr std::uint64_t kP = 0x104C11DB7;
  std::uint64_t r = 1;
  for (int i = 0; i < exponent; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) {
      r ^= kP;
    }
  }
  return r;
}

std::uint64_t Reflect(std::uint64_t v, int bits) {
  std::uint64_t r = 0;
  for (int i = 0; i < bits; ++i) {
    r |= ((v >> i) & 1) << (bits - 1 - i);
  }
  return r;
}

// The quotient floor(x^64 / P) over GF(2).
std::uint64_t X64DivP() {
  constexpr std::uint64_t kP = 0x104C11DB7;
  unsigned __int128 rest = static_cast<unsigned __int128>(1) << 64;
  std::uint64_t quotient = 0;
  for (int bit = 64; bit >= 32; --bit) {
    if ((rest >> bit) & 1) {
      rest ^= static_cast<unsigned __int128>(kP) << (bit - 32);
      quotient |= std::uint64_t{1} << (bit - 32);
    }
  }
  return quotient;
}

TEST(Crc32, FoldingConstantsAreThePowersOfXModP) {
  // The values Crc32.cpp folds with, in the order its comment names them.
  const std::pair<int, std::uint64_t> powers[] = {
      {4 * 128 + 32, 0x154442bd4}, {4 * 128 - 32, 0x1c6e41596}, {128 + 32, 0x1751997d0},
      {128 - 32, 0x0ccaa009e},     {64, 0x163cd6124},
  };
  for (const auto& [exponent, constant] : powers) {
    EXPECT_EQ(Reflect(XPowerModP(exponent), 32) << 1, constant) << "x^" << exponent;
  }
  EXPECT_EQ(Reflect(X64DivP(), 33), std::uint64_t{0x1f7011641});
  EXPECT_EQ(Reflect(0x104C11DB7, 33), std::uint64_t{0x1db710641});
}

}  // namespace
}  // namespace tessaly::workbook

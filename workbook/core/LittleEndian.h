#pragma once
// Little-endian integers in byte buffers, for the records of both file formats. The
// offset readers go with HasBytes, which checks the length first; the caller decides
// what a short buffer means.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly::workbook {

inline bool HasBytes(std::string_view data, std::size_t offset, std::size_t count) {
  return offset <= data.size() && count <= data.size() - offset;
}

// Unchecked reads of the bytes at `p`; the caller has checked they are there.
inline std::uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}
inline std::uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
         (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
inline std::uint64_t Le64(const char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// Unchecked reads: only after HasBytes.
inline std::uint16_t Le16(std::string_view data, std::size_t offset) {
  return Le16(data.data() + offset);
}
inline std::uint32_t Le32(std::string_view data, std::size_t offset) {
  return Le32(data.data() + offset);
}
inline std::uint64_t Le64(std::string_view data, std::size_t offset) {
  return Le64(data.data() + offset);
}
inline double LeDouble(std::string_view data, std::size_t offset) {
  const std::uint64_t bits = Le64(data, offset);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Writes into an existing buffer (the caller sized it).
inline void Put16(std::string& data, std::size_t offset, std::uint16_t value) {
  data[offset] = static_cast<char>(value & 0xFF);
  data[offset + 1] = static_cast<char>(value >> 8);
}
inline void Put32(std::string& data, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void Put64(std::string& data, std::size_t offset, std::uint64_t value) {
  Put32(data, offset, static_cast<std::uint32_t>(value));
  Put32(data, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
inline void PutDouble(std::string& data, std::size_t offset, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Put64(data, offset, bits);
}

// Appends to a growing buffer.
inline void Append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
inline void Append32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline void Append64(std::string& out, std::uint64_t value) {
  Append32(out, static_cast<std::uint32_t>(value));
  Append32(out, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace tessaly::workbook

#pragma once
// Appending little-endian integers, for the fuzz targets that build containers.

#include <cstdint>
#include <string>

namespace tessaly::fuzz {

inline void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

}  // namespace tessaly::fuzz

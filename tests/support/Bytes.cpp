/*
 * Reads and writes whole files in binary mode, so that no byte is translated, and patches a field
 * in a copy of such bytes.
 */
#include "tests/support/Bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "workbook/core/LittleEndian.h"

namespace tessaly::testing {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteBytes(const std::string& path, const std::string& bytes) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check after it also catches an error that
  // appears only then, such as a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string WithLe32(std::string bytes, std::size_t offset, std::uint32_t value) {
  workbook::Put32(bytes, offset, value);
  return bytes;
}

}  // namespace tessaly::testing

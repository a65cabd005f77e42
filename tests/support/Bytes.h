#pragma once
// Whole files as bytes, and bytes patched in place, for tests that build or damage files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaly::testing {

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Creates or replaces the file (and its missing folders) holding exactly `bytes`; returns
// `path`. Throws when it cannot, so that a test never runs on a file it did not make.
std::string WriteBytes(const std::string& path, const std::string& bytes);

// A copy of `bytes` with the 4-byte little-endian field at `offset` set to `value`.
std::string WithLe32(std::string bytes, std::size_t offset, std::uint32_t value);

}  // namespace tessaly::testing

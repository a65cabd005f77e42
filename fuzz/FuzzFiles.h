#pragma once
// Files for the fuzz targets: the engines and the settings reader take paths, so each
// input is written to a file in a folder of this process's own.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaly::fuzz {

// A folder made once per process under TMPDIR (or /tmp), so that parallel fuzzers never
// share a file.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaly-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  return folder;
}

inline std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

// Makes the folders of `path` that are missing (a cleaner may empty TMPDIR under a long run).
inline void MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// Replaces the file at `path` by exactly these bytes.
inline void WriteInputFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  unlink(path.c_str());
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    MakeParentFolders(path);
    f = fopen(path.c_str(), "wb");
  }
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  if (fclose(f) != 0) abort();
}

}  // namespace tessaly::fuzz

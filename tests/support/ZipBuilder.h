#pragma once
// Zip files made from a list of entries, for tests and fuzz targets that need a package
// whose every byte they choose (or whose sizes lie).

#include <string>
#include <vector>

namespace tessaly::testing {

struct PackEntry {
  std::string name;
  std::string content;
  long long declaredSize = -1;  // the uncompressed size to claim, -1 for the true one
  bool stored = false;          // stored as it is instead of deflated
  int level = 6;                // zlib's deflate level and strategy when deflated
  int strategy = 0;             // Z_DEFAULT_STRATEGY
};
// `data` deflated by zlib as a raw stream (no header), at `level` and `strategy`.
std::string RawDeflate(const std::string& data, int level, int strategy = 0);
// A zip of the entries in this order, with their CRCs; ZIP64 end records once the entry
// count needs them.
std::string BuildZip(const std::vector<PackEntry>& entries);

}  // namespace tessaly::testing

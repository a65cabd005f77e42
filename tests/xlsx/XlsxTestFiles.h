#pragma once
// Fixtures and zip inspection for the xlsx engine tests.

#include <map>
#include <string>
#include <string_view>

#include "tests/support/Bytes.h"
#include "tests/support/ZipBuilder.h"

namespace tessaly::testing {

std::string XlsxFixture(const std::string& name);

struct StoredEntry {
  std::string raw;      // local header, compressed data and descriptor as in the file
  std::string content;  // inflated
  std::string data;     // the compressed data alone
};
// Every entry of a package by name; empty when it cannot be read.
std::map<std::string, StoredEntry> ReadPackage(const std::string& path);

}  // namespace tessaly::testing

#include <vector>

namespace tessaly::testing {

// One row of the write table: a producer's file, a cell of a given kind, a text.
struct WriteCase {
  std::string file;
  std::string kind;
  std::string cell;
  std::string valueName;
  std::string value;
  std::string Label() const { return file + " " + kind + " " + cell + " " + valueName; }
};
std::vector<WriteCase> WriteCases();

// Writes the case into a copy saved at `out` and checks it with our own reader: the
// text reads back, every other cell and every other entry is as it was. Returns the
// failures found (empty when none).
std::string RunWriteCase(const WriteCase& c, const std::string& out);

}  // namespace tessaly::testing

namespace tessaly::testing {

// The entries of a fixture in file order, for rebuilding it with changes.
std::vector<PackEntry> FixtureEntries(const std::string& name);
// openpyxl's package with a first sheet of 8000 rows x 3 columns (about 1 MB of XML,
// many deflate blocks), its entry deflated or stored; `lastRows` goes in after the last.
std::string LargeSheetPackage(bool stored, std::string_view lastRows = {});

}  // namespace tessaly::testing

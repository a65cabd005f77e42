/*
 * Locates the test workbooks on disk and builds a bare container in memory for tests that need no
 * fixture.
 */
#include "TestFiles.h"

namespace tessaly::workbook::xls::test {

std::string FixturePath(const std::string& name) {
  return std::string(TESSALY_XLS_FIXTURES) + "/" + name;
}

std::vector<std::string> WorkbookFixtures() {
  return {"xlwt_cells.xls",      "xlwt_bigsst.xls",      "lo_cells.xls",
          "lo_rows.xls",         "gn_cells.xls",         "gn_xlwt.xls",
          "excel_namesdemo.xls", "mini_over_cutoff.xls", "norow_cells.xls",
          "chart_embedded.xls",  "dimensions_empty.xls", "vba_storages.xls",
          "vba_storages_v4.xls", "big_v4.xls",           "lo_shapes.xls",
          "gn_shapes.xls",       "gn_chartsheet.xls",    "excel97_olestorage.xls",
          "gn_dependents.xls",   "xlwt_merged.xls"};
}

CompoundFile FileOfStreams(std::size_t streams) {
  CompoundFile file;
  // The root takes index 0, so 3 streams give entries 0 to 3.
  file.entries.resize(streams + 1);
  file.entries[0].type = 5;
  // The type also stands at byte 66 of the raw directory entry; both copies must agree.
  file.entries[0].raw[66] = 5;
  for (std::size_t i = 1; i <= streams; ++i) {
    file.entries[i].type = 2;
    file.entries[i].raw[66] = 2;
    // This length in bytes includes the two-byte terminator, so 2 means no characters.
    file.entries[i].raw[64] = 2;  // an empty name
  }
  return file;
}

}  // namespace tessaly::workbook::xls::test

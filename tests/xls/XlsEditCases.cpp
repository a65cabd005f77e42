/*
 * Crosses a table of target cells in fixture workbooks with a table of texts to write, giving one
 * case for each pair. A case carries the text, its kind and, where formulas depend on the target,
 * what those formulas should show after the edit. Test loops over the matrix write the text into
 * sheet 1, save under the case's output name and check the saved file, so a new row in either
 * table lengthens those loops.
 */
#include "XlsEditCases.h"

namespace tessaly::workbook::xls::test {

// Cuts the last four characters, taken to be ".xls", and appends cell and kind: "xlwt_cells.xls",
// "A1", "text" give "xlwt_cells_A1_text.xls". A fixture name shorter than four characters would
// make the length wrap around.
std::string EditCase::OutputName() const {
  std::string name = fixture.substr(0, fixture.size() - 4) + "_" + cell + "_" + textKind + ".xls";
  return name;
}

std::vector<EditCase> EditMatrix() {
  struct Target {
    const char* fixture;
    const char* cell;
    const char* what;
    bool dependents = false;
  };
  // A fixture and cell pair may stand here once: the output name is built from those two and the
  // kind, and a save onto an existing file is refused.
  const Target targets[] = {
      {"xlwt_cells.xls", "A1", "LABELSST"},
      {"xlwt_cells.xls", "B1", "NUMBER"},
      {"xlwt_cells.xls", "C1", "inside MULRK"},
      {"xlwt_cells.xls", "C2", "MULRK middle"},
      {"xlwt_cells.xls", "A2", "MULRK first"},
      {"xlwt_cells.xls", "D2", "MULRK next to last"},
      {"xlwt_cells.xls", "B3", "MULBLANK second"},
      {"xlwt_cells.xls", "E3", "MULBLANK last"},
      {"xlwt_cells.xls", "G1", "formula"},
      {"xlwt_cells.xls", "F1", "BOOLERR"},
      {"xlwt_cells.xls", "B10", "missing cell"},
      {"xlwt_cells.xls", "A6", "missing row"},
      {"xlwt_cells.xls", "D70", "missing block"},
      {"xlwt_cells.xls", "IV1", "column IV of an existing row"},
      {"xlwt_cells.xls", "A65536", "last row of the grid"},
      {"xlwt_bigsst.xls", "A2", "LABELSST, SST with CONTINUE"},
      {"xlwt_bigsst.xls", "C1600", "missing block after the last"},
      {"lo_cells.xls", "A1", "LABELSST, mini-stream Workbook"},
      {"lo_cells.xls", "A9", "MULRK of two"},
      {"lo_cells.xls", "E1", "formula"},
      {"lo_cells.xls", "B5", "shared formula member"},
      {"lo_cells.xls", "H1", "missing cell"},
      {"lo_cells.xls", "A20", "missing row"},
      {"lo_cells.xls", "A100", "missing block"},
      {"lo_rows.xls", "B150", "RK in a later block"},
      {"gn_cells.xls", "E1", "formula with string result"},
      {"gn_cells.xls", "A1", "LABELSST"},
      {"gn_cells.xls", "H2", "missing cell"},
      {"gn_cells.xls", "A9", "missing row"},
      {"gn_cells.xls", "A50", "missing block"},
      {"gn_cells.xls", "A65536", "last row, a new block with its DBCELL"},
      {"gn_xlwt.xls", "C2", "inside MULRK"},
      {"excel_namesdemo.xls", "A12", "formula"},
      {"excel_namesdemo.xls", "B12", "missing cell"},
      {"excel_namesdemo.xls", "A1", "missing row"},
      {"excel_namesdemo.xls", "A40", "missing block"},
      {"excel_namesdemo.xls", "IV12", "column IV in a block with a DBCELL"},
      {"mini_over_cutoff.xls", "A1", "LABEL past the cutoff"},
      {"chart_embedded.xls", "B2", "MULRK, an embedded chart after the cells"},
      {"chart_embedded.xls", "A200", "new last block before an embedded chart"},
      {"dimensions_empty.xls", "J5", "missing cell, DIMENSIONS left empty"},
      {"norow_cells.xls", "C2", "MULRK middle, no ROW records"},
      {"norow_cells.xls", "G2", "missing cell of a row without ROW"},
      {"norow_cells.xls", "A6", "missing row, no ROW records"},
      {"norow_cells.xls", "IV4", "column IV of a row without ROW"},
      {"norow_cells.xls", "D70", "missing row between runs"},
      {"vba_storages.xls", "A1", "LABELSST beside storages"},
      {"vba_storages_v4.xls", "B2", "MULRK, 4096-byte sectors"},
      {"big_v4.xls", "A1", "LABELSST in a large file"},
      {"lo_shapes.xls", "A2", "missing cell beside drawing shapes, one EXTSST bucket"},
      {"gn_shapes.xls", "A2", "LABELSST beside a shape, an empty sheet with its own DBCELL"},
      {"gn_chartsheet.xls", "A2", "LABELSST, a chart sheet written as an empty worksheet"},
      {"excel97_olestorage.xls", "A2", "missing row, Excel 97 EXTSST of 128 buckets"},
      {"gn_dependents.xls", "A2", "NUMBER that formulas on two sheets depend on", true},
      {"xlwt_merged.xls", "B2", "LABELSST, top-left of a merged range"},
  };
  struct Text {
    std::string text;
    const char* kind;
    const char* doubled;  // what A2*2 shows
  };
  std::string cjk;
  // As UTF-16 this is 9,000 bytes, more than the 8,224 a BIFF8 record holds, so the string has to
  // run on into a CONTINUE record.
  for (int i = 0; i < 4500; ++i) cjk += "漢";
  // Text makes A2*2 an error, 12.5 doubles to 25 and an emptied cell counts as 0. The oracle test
  // compares the kinds "number" and "empty" by name and treats the others as text.
  const Text texts[] = {{"new text", "text", "#VALUE!"},
                        {cjk, "cjk", "#VALUE!"},
                        {"12.5", "number", "25"},
                        {"", "empty", "0"}};
  std::vector<EditCase> cases;
  for (const Target& target : targets) {
    for (const Text& text : texts) {
      // The values fill EditCase in the order of its fields; as most are strings, reordering the
      // fields would swap them without a compile error. The dependents flag suits a target at A2,
      // the cell whose formulas are looked up.
      cases.push_back({target.fixture, target.cell, target.what, text.text, text.kind,
                       target.dependents ? testing::DependentsOfA2(text.text, text.doubled)
                                         : std::vector<testing::Dependent>{}});
    }
  }
  return cases;
}

}  // namespace tessaly::workbook::xls::test

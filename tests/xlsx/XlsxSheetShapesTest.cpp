// Legal sheet and package shapes that no producer here writes, each a row named after
// the fault it would show: a cell is read, a text written, the package saved, and the
// written file read back with its sheet XML looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

using testing::PackEntry;
using testing::TempDir;
using testing::WriteBytes;

// Drives opening, editing and saving through a table of hand-written sheet XML. Cases() holds the
// table, Package() lays a row's parts over the entries of the hand.xlsx fixture and zips them, and
// the one test at the end takes each row through its own input and output file. Results are judged
// in two ways: by cell values through the workbook's own reader, and by pieces of text in the
// saved sheet part, which show where the new cell went and that the markup around it kept its
// form.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
// Closes the worksheet element alone, so that a case can put siblings of sheetData on either side
// of it: cols, sheetPr or dimension before, rowBreaks or autoFilter after.
const std::string kTail = "</worksheet>";

// For the shapes that lie wholly within the rows. A case that needs anything beside sheetData
// joins kHead and kTail itself, and the one with prefixed elements uses neither.
std::string Rows(const std::string& rows) {
  return kHead + "<sheetData>" + rows + "</sheetData>" + kTail;
}

// Filled by position in Cases(), so the order of the fields matters. The last three have defaults
// and most rows leave them off; a row that sets a later one has to give "" for those before it,
// which keeps the fixture's part.
struct ShapeCase {
  const char* fault;
  std::string sheet;
  // Numbers are compared as text, and "" is expected where the sheet has no such cell or the cell
  // has no value. A pair for the edited cell itself counts only before the edit.
  std::vector<std::pair<const char*, const char*>> reads;  // cell, text, before and after the edit
  const char* cell;                                        // written with "new"
  // The pieces mostly reach across the edge between the new cell and its neighbours. A neighbour
  // without `r` must still have none, and line breaks inside a tag must still be there, so a
  // writer that tidied untouched markup would fail even with all values right.
  std::vector<std::string> written;                        // in this order in the written sheet
  // The relationships part stays the fixture's, so a replacement has to refer to its sheets by the
  // r:id values used there.
  std::string workbook = "";                               // replaces xl/workbook.xml when set
  // The case that sets this gives every .xml part the workbook's type through one Default and has
  // no Override, so the declared type cannot tell a sheet from the workbook.
  std::string contentTypes = "";                           // replaces [Content_Types].xml when set
  // Cells with t="s" count its items from 0. In the case that sets it, index 1 must give "one" and
  // 2 "two": items inside the comment and the instruction take no number, or 1 would give "fake",
  // and the text in rPh is no part of "one".
  std::string sharedStrings = "";                          // replaces xl/sharedStrings.xml when set
};

// Rows 1..n with A = the row number and B a text; a comment that hides a row tag in row
// `hideAt`. Large enough to reach the reader in many pieces, so row tags and comment
// openings fall across their edges.
std::string ManyRows(int n, int hideAt) {
  std::string rows;
  for (int r = 1; r <= n; ++r) {
    const std::string at = std::to_string(r);
    // B is an inline string, so the sheet needs nothing from the shared strings. A row comes to
    // about 115 bytes, which makes 20000 rows more than 2 MB of XML.
    rows += "<row r=\"" + at + "\"><c r=\"A" + at + "\"><v>" + at + "</v></c><c r=\"B" + at +
            "\" t=\"inlineStr\"><is><t>text of row " + at + "</t></is></c>";
    // The hidden row bears the number of the real row that follows, with 0 in its A cell. With
    // hideAt 15000, A15001 must read 15001; a reader that took the comment for markup would meet
    // the 0 first.
    if (r == hideAt)
      rows += "<!-- <row r=\"" + std::to_string(r + 1) + "\"><c r=\"A" + std::to_string(r + 1) +
              "\"><v>0</v></c></row> -->";
    // Closed after the comment, which therefore lies inside the row. The expected piece for this
    // shape starts with the comment's end and this tag, so it can match only at the real row
    // 15001.
    rows += "</row>";
  }
  return Rows(rows);
}

// Positions that are not written out follow from the order of elements. In the case of rows
// without `r`, the self-closed third row still counts, so the value 4 lands in A4 and A3 is empty.
// In row 2 with three bare cells the values fall in A2, B2 and C2, and writing B2 gives that cell
// alone an `r`.
std::vector<ShapeCase> Cases() {
  // Two rows, A1 = 1 and A2 = 2, which leaves row 3 free. The rowBreaks case writes A3 and expects
  // a new row ahead of the sheetData end tag, not one tied to the element whose name merely begins
  // like a row's.
  const std::string rows3 =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
  // Several edits must also change markup away from the cell: C5 widens the dimension A1 to A1:C5,
  // C2 takes spans from 1:2 to 1:3, and a new C2 takes s="1" from the style of column 3. The
  // autoFilter range, in contrast, must stay A1:A2 when B2 is written.
  return {
      {"a sheet of many pieces with a comment hiding a row tag far into it",
       ManyRows(20000, 15000),
       {{"A2", "2"},
        {"A15000", "15000"},
        {"A15001", "15001"},
        {"B19999", "text of row 19999"},
        {"A20001", ""}},
       "A15001",
       {"--></row><row r=\"15001\"><c r=\"A15001\" t=\"inlineStr\">", "<row r=\"20000\">"}},
      {"cells without r take the next column",
       Rows("<row r=\"2\"><c><v>1</v></c><c "
            "t=\"inlineStr\"><is><t>b</t></is></c><c><v>3</v></c></row>"),
       {{"A2", "1"}, {"B2", "b"}, {"C2", "3"}, {"D2", ""}},
       "B2",
       {"<c><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t "
        "xml:space=\"preserve\">new</t></is></c><c><v>3</v></c>"}},
      {"a new cell after cells without r",
       Rows("<row r=\"2\"><c><v>1</v></c><c><v>2</v></c></row>"),
       {{"A2", "1"}, {"B2", "2"}},
       "D2",
       {"<c><v>2</v></c><c r=\"D2\" t=\"inlineStr\">"}},
      {"rows without r follow the row before",
       Rows(
           "<row><c "
           "r=\"A1\"><v>1</v></c></row><row><c><v>2</v></c></row><row/><row><c><v>4</v></c></row>"),
       {{"A1", "1"}, {"A2", "2"}, {"A3", ""}, {"A4", "4"}},
       "B4",
       {"<row><c><v>4</v></c><c r=\"B4\" t=\"inlineStr\">"}},
      {"a comment before the cell holds a row tag",
       Rows("<row r=\"1\"><c r=\"A1\"><v>1</v></c><!-- <row r=\"2\"><c r=\"A2\"><v>9</v></c></row> "
            "--></row>"
            "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
       {{"A1", "1"}, {"A2", "2"}},
       "A2",
       {"--></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"}},
      {"CDATA before the cell holds a row tag",
       Rows("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[<row "
            "r=\"2\">]]></t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
       {{"A1", "<row r=\"2\">"}, {"A2", "2"}},
       "A2",
       {"]]></t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"}},
      {"an element named like a row after the rows",
       kHead + "<sheetData>" + rows3 +
           "</sheetData><rowBreaks count=\"1\"><brk id=\"1\"/></rowBreaks>" + kTail,
       {{"A2", "2"}, {"A3", ""}},
       "A3",
       {"<row r=\"3\"><c r=\"A3\" t=\"inlineStr\">", "</sheetData><rowBreaks"}},
      {"a value with entity and character references",
       Rows("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>\"x\"</f><v>a &amp; &#x42;&#67; &lt;</v></c>"
            "<c r=\"B1\" t=\"e\"><v>#N/A</v></c></row>"),
       {{"A1", "a & BC <"}, {"B1", "#N/A"}},
       "C1",
       {"<c r=\"C1\" t=\"inlineStr\">"}},
      {"an inline string of rich runs with a phonetic reading",
       Rows("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>ab</t></r>"
            "<r><t xml:space=\"preserve\"> c</t></r><rPh sb=\"0\" "
            "eb=\"1\"><t>zz</t></rPh></is></c></row>"),
       {{"A1", "ab c"}},
       "A1",
       {"<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">new</t></is></c></row>"}},
      {"CR LF inside tags and attribute values",
       Rows("<row\r\n r=\"2\"\r\n spans=\"1:2\"\r\n><c\r\n r=\"A2\"\r\n s=\"0\"><v>1</v></c>"
            "<c r=\"B2\" t=\"inlineStr\"><is><t>x&#13;&#10;y</t></is></c></row>"),
       {{"A2", "1"}, {"B2", "x\r\ny"}},
       "C2",
       {"<row\r\n r=\"2\"\r\n spans=\"1:3\"\r\n>", "<c\r\n r=\"A2\"\r\n s=\"0\">",
        "</c><c r=\"C2\" t=\"inlineStr\">"}},
      {"a row before the cell holding a cell named for the next row (LibreOffice places it there)",
       Rows("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\"><c r=\"A4\"><v></v></c></row>"
            "<row r=\"4\"><c r=\"A4\"><v>3</v></c></row>"),
       {{"A1", "1"}, {"A4", "3"}},
       "A2",
       {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\">", "<row r=\"3\"><c r=\"A4\"><v></v></c></row>"}},
      {"column styles written as start and end tags",
       kHead +
           "<cols><col min=\"3\" max=\"3\" style=\"1\"></col></cols><sheetData><row r=\"2\"><c "
           "r=\"A2\">"
           "<v>1</v></c></row></sheetData>" +
           kTail,
       {{"A2", "1"}},
       "C2",
       {"<c r=\"C2\" s=\"1\" t=\"inlineStr\">"}},
      {"a dimension of one cell",
       kHead +
           "<dimension ref=\"A1\"/><sheetData><row r=\"1\"><c "
           "r=\"A1\"><v>1</v></c></row></sheetData>" +
           kTail,
       {{"A1", "1"}},
       "C5",
       {"<dimension ref=\"A1:C5\"/>", "<row r=\"5\"><c r=\"C5\""}},
      {"a dimension written as a start and an end tag",
       kHead +
           "<dimension ref=\"A1\"></dimension><sheetData><row r=\"1\"><c "
           "r=\"A1\"><v>1</v></c></row></sheetData>" +
           kTail,
       {{"A1", "1"}},
       "C5",
       {"<dimension ref=\"A1:C5\"></dimension>", "<row r=\"5\"><c r=\"C5\""}},
      {"a sheet with filter mode before its dimension",
       kHead + "<sheetPr filterMode=\"1\"/><dimension ref=\"A1:A2\"/><sheetData>" + rows3 +
           "</sheetData><autoFilter ref=\"A1:A2\"/>" + kTail,
       {{"A2", "2"}},
       "B2",
       {"<sheetPr filterMode=\"1\"/><dimension ref=\"A1:B2\"/>", "<autoFilter ref=\"A1:A2\"/>"}},
      {"sheet elements with a prefix for the main namespace",
       "<s:worksheet "
       "xmlns:s=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><s:sheetData>"
       "<s:row r=\"1\"><s:c r=\"A1\"><s:v>1</s:v></s:c></s:row></s:sheetData></s:worksheet>",
       {{"A1", "1"}},
       "A3",
       {"</s:row><s:row r=\"3\"><s:c r=\"A3\" t=\"inlineStr\"><s:is><s:t "
        "xml:space=\"preserve\">new</s:t></s:is></s:c>"
        "</s:row></s:sheetData>"}},
      {"a workbook with defined names and a filter database",
       Rows(rows3),
       {{"A2", "2"}},
       "A2",
       {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"},
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
       "<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"S2\" sheetId=\"2\" "
       "r:id=\"rId2\"/></sheets>"
       "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
       "hidden=\"1\">S1!$A$1:$A$2"
       "</definedName><definedName name=\"total\">S1!$A$2</definedName></definedNames></workbook>"},
      {"content types by extension, not by part",
       Rows(rows3),
       {{"A1", "1"}},
       "A1",
       {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"},
       "",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/"
       "></Types>"},
      {"a comment between shared strings holds an item",
       Rows("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>2</v></c></row>"),
       {{"A1", "one"}, {"B1", "two"}, {"C1", ""}},
       "C1",
       {"<c r=\"C1\" t=\"inlineStr\">"},
       "",
       "",
       "<sst "
       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>zero</t></si>"
       "<!-- <si><t>fake</t></si> --><si><r><t>o</t></r><r><t>ne</t></r><rPh><t>x</t></rPh></si>"
       "<?pi <si><t>fake</t></si> ?><si><t>two</t></si></sst>"},
  };
}

// hand.xlsx with its first sheet (and, when given, its workbook part, content types and
// shared strings) replaced.
std::string Package(const ShapeCase& c) {
  std::vector<PackEntry> entries = testing::FixtureEntries("hand.xlsx");
  // Taken by reference, so that the new content lands in the vector that is zipped below.
  for (PackEntry& e : entries) {
    // Replaced without a test for empty, unlike the other parts, because each case brings its own
    // sheet.
    if (e.name == "xl/worksheets/sheet1.xml") e.content = c.sheet;
    if (e.name == "xl/workbook.xml" && !c.workbook.empty()) e.content = c.workbook;
    if (e.name == "[Content_Types].xml" && !c.contentTypes.empty()) e.content = c.contentTypes;
    if (e.name == "xl/sharedStrings.xml" && !c.sharedStrings.empty()) e.content = c.sharedStrings;
  }
  return testing::BuildZip(entries);
}

// The address must parse within kXlsxGrid, as the result is dereferenced unchecked; the table
// passes literals such as "A20001".
CellRef At(const char* address) { return *ParseCellAddress(address, kXlsxGrid); }

// A failed ASSERT leaves the test body and with it the shapes still to come, while a failed EXPECT
// lets the rest of the table run. ASSERT is therefore kept for steps the later ones build on:
// opening, writing, saving and finding a piece.
TEST(XlsxSheetShapes, EachShapeReadsWritesAndReadsBack) {
  TempDir dir;
  int n = 0;
  for (const ShapeCase& c : Cases()) {
    SCOPED_TRACE(c.fault);
    const std::string in = WriteBytes(dir / ("in" + std::to_string(n) + ".xlsx"), Package(c));
    // The counter moves on only here, after `in` has used it, so the first shape gets in0.xlsx and
    // out0.xlsx and no shape writes over another's files.
    const std::string out = dir / ("out" + std::to_string(n++) + ".xlsx");
    OpenResult opened = OpenXlsxFile(in);
    ASSERT_TRUE(opened.file) << opened.error.Describe();
    // Checked before the edit, so that a fault in reading the shape is told apart from one that
    // the write or the save brings in.
    for (const auto& [cell, text] : c.reads)
      EXPECT_EQ(opened.file->ReadCell(1, At(cell)), text) << cell;
    ASSERT_TRUE(opened.file->WriteCell(1, At(c.cell), "new"));
    ASSERT_TRUE(opened.file->SaveAs(out));
    // Opened afresh from the saved file, so the values below come from the bytes on disk and not
    // from the edit still held in `opened`.
    OpenResult again = OpenXlsxFile(out);
    ASSERT_TRUE(again.file) << again.error.Describe();
    EXPECT_EQ(again.file->ReadCell(1, At(c.cell)), "new");
    // The same expectations again, now to show that the save moved or lost no other cell. The
    // string_view makes the test for the edited cell compare characters; two plain char pointers
    // would be compared by address.
    for (const auto& [cell, text] : c.reads)
      if (std::string_view(cell) != c.cell) {
        EXPECT_EQ(again.file->ReadCell(1, At(cell)), text) << cell;
      }
    // Copied out, because the package that ReadPackage returns is gone at the end of this
    // statement.
    const std::string xml = testing::ReadPackage(out)["xl/worksheets/sheet1.xml"].content;
    std::size_t at = 0;
    for (const std::string& piece : c.written) {
      const std::size_t found = xml.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << xml;
      // The next search starts where this piece starts, not where it ends, so pieces may overlap
      // but none may begin before the one listed ahead of it.
      at = found;
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook

// Part names, relationship targets and the string escapes of spreadsheet text.
#include <gtest/gtest.h>

#include "workbook/xlsx/PackageParts.h"
#include "workbook/xlsx/Recalculation.h"
#include "workbook/xlsx/XmlText.h"

namespace tessaly::workbook::xlsx {
namespace {

// A relative target is joined to the folder of its source part, while a leading slash starts from
// the package root. "." and empty segments drop out and ".." takes one folder away, so
// "../customXml/item1.xml" from "xl/workbook.xml" loses "xl" and gives "customXml/item1.xml".
TEST(XlsxParts, TargetsResolveAgainstTheSourceFolder) {
  const struct {
    const char* source;
    const char* target;
    // No value is expected where a target climbs above the root or names no part:
    // "../../etc/passwd" takes away two folders where "xl" offers one.
    std::optional<std::string> expected;
  } cases[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "../customXml/item1.xml", "customXml/item1.xml"},
      {"xl/workbook.xml", "./worksheets//sheet2.xml", "xl/worksheets/sheet2.xml"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "../../etc/passwd", std::nullopt},
      {"xl/workbook.xml", "/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveTarget(c.source, c.target), c.expected) << c.target;
  EXPECT_EQ(RelationshipsPartFor("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  // An empty source stands for the package itself, so its relationships part lies in "_rels" at
  // the root with nothing before ".rels".
  EXPECT_EQ(RelationshipsPartFor(""), "_rels/.rels");
  EXPECT_TRUE(RelationshipTypeIs(
      "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "worksheet"));
  // A macro sheet's type must stay apart from a worksheet's, although both end in "sheet".
  EXPECT_FALSE(RelationshipTypeIs(
      "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "worksheet"));
}

TEST(XlsxParts, StringEscapesDecodeAndEncode) {
  // Each escape holds four hex digits for one UTF-16 unit, so two surrogates join into one
  // character and a lone one becomes U+FFFD. Decoding goes over the text once: "_x005F_x0041_"
  // gives "_" and then the plain "x0041_", which is not decoded again.
  const struct {
    const char* stored;
    const char* text;
  } decoded[] = {
      {"_x0041_", "A"},
      {"_x005F_x0041_", "_x0041_"},
      {"a_x000D_b", "a\rb"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_xD83D_", "\xEF\xBF\xBD"},
      {"_x12_ _xZZZZ_", "_x12_ _xZZZZ_"},
  };
  for (const auto& c : decoded) EXPECT_EQ(DecodeStringEscapes(c.stored), c.text) << c.stored;
  // Tab and line feed stay as they are, while the carriage return and the control character are
  // escaped. Text that already looks like an escape gets its underscore written as "_x005F_",
  // otherwise reading it back would turn it into another character.
  EXPECT_EQ(EscapeCellText("<&>\r\x01\t\n_x00e9_"), "&lt;&amp;&gt;_x000D__x0001_\t\n_x005F_x00e9_");
  EXPECT_EQ(EscapeCellText("\xC3"), std::nullopt);
  EXPECT_EQ(EscapeCellText("\xED\xA0\x80"), std::nullopt);  // an encoded surrogate
  EXPECT_EQ(DecodeXmlEntities("&lt;&#x41;&#66;&amp;"), "<AB&");
  EXPECT_EQ(DecodeXmlEntities("&nbsp;"), std::nullopt);
  EXPECT_EQ(DecodeXmlEntities("&#0;"), std::nullopt);
}

TEST(XlsxParts, WorkbookPartAsksForFullCalculationOnLoad) {
  const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string sheets = "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  const struct {
    const char* what;
    std::string part;
    std::string expected;
  } cases[] = {
      {"calcPr kept, the attribute added",
       "<workbook" + ns + ">" + sheets + "<calcPr calcId=\"191029\"/></workbook>",
       "<workbook" + ns + ">" + sheets +
           "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>"},
      {"a value that says no",
       "<workbook" + ns + "><calcPr fullCalcOnLoad=\"0\"></calcPr></workbook>",
       "<workbook" + ns + "><calcPr fullCalcOnLoad=\"1\"></calcPr></workbook>"},
      {"no calcPr: added before the elements that follow it",
       "<workbook" + ns + ">" + sheets + "<definedNames/><pivotCaches/><extLst/></workbook>",
       "<workbook" + ns + ">" + sheets +
           "<definedNames/><calcPr fullCalcOnLoad=\"1\"/><pivotCaches/><extLst/></workbook>"},
      {"no calcPr, nothing after the sheets: added at the end, with the root's prefix",
       "<x:workbook "
       "xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheets/>\r\n</x:workbook>",
       "<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheets/>\r\n"
       "<x:calcPr fullCalcOnLoad=\"1\"/></x:workbook>"},
  };
  // Only the calcPr element may differ between part and result; the other bytes, line ends
  // included, have to come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(WithFullCalcOnLoad(c.part), c.expected) << c.what;
  // The sheets element is never closed, and a part that is not well formed gives no result instead
  // of a patched one.
  EXPECT_EQ(WithFullCalcOnLoad("<workbook><sheets></workbook>"), std::nullopt);
}

}  // namespace
}  // namespace tessaly::workbook::xlsx

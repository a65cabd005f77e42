// The check of a written sheet part: what it lets pass from the part read, and what it
// refuses in the rows the splice wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "workbook/xlsx/SheetCheck.h"

namespace tessaly::workbook::xlsx {
namespace {

// Puts the rows, unescaped and unchecked, into the one sheetData of an unprefixed worksheet, so a
// case can hand over broken markup. An empty string gives a sheetData without rows. Cases about
// the root, prefixes or sheetData itself write out the whole part instead.
std::string Sheet(const std::string& rows) {
  return "<worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

// A cell whose reference names another row is tolerated where the row came from the part read, but
// refused in a row that was written. The order of rows and of columns is checked in both, so going
// back fails even with no written rows.
TEST(XlsxSheetCheck, CellsNamedForAnotherRowPassOnlyWhereTheSpliceDidNotWrite) {
  // The row 3 holds a cell that calls itself A4, and row 4 follows with its own A4.
  const std::string misnamed =
      "<row r=\"3\"><c r=\"A4\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\"><v>3</v></c></row>";
  struct Case {
    const char* what;
    std::string sheet;
    // Row indexes count from 0, so {2} means the row with r="3", the misnamed one, and the sheet
    // is refused. {0} means row 1, which this sheet does not have, and the same bytes pass.
    std::vector<std::uint32_t> writtenRows;
    bool passes;
  };
  const Case cases[] = {
      {"misnamed cell in a row passed through", Sheet(misnamed), {0}, true},
      {"misnamed cell in a written row", Sheet(misnamed), {2}, false},
      {"columns going back in a row passed through",
       Sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"),
       {},
       false},
      {"rows going back", Sheet("<row r=\"2\"/><row r=\"1\"/>"), {}, false},
  };
  for (const Case& c : cases) {
    SheetChecker checker(c.writtenRows);
    EXPECT_EQ(checker.Feed(c.sheet) && checker.Finish(), c.passes) << c.what;
  }
}

// Every rule of the check, on sheets handed over whole and cut in two at every byte: a
// faster scan must refuse and pass exactly these.
TEST(XlsxSheetCheck, EveryRuleHoldsWhereverTheChunksAreCut) {
  // The cell is named B2, so the cases that use it put it in row 2.
  const std::string cell = "<c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c>";
  // Builds 300 elements inside each other, each one closed properly, so that the sheet using them
  // is well formed and can be refused for its depth alone.
  const std::string nested = [] {
    std::string open, close;
    for (int i = 0; i < 300; ++i) open += "<a>", close += "</a>";
    return open + close;
  }();
  struct Case {
    const char* what;
    std::string sheet;
    bool passes;
  };
  // The grid ends at XFD1048576, which passes, while row 1048577 and column XFE are one too far. A
  // row or cell without r takes the place after the one before it, so a bare row after row 1048576
  // fails too. A c element inside another element of a cell is not counted as a cell: the A1
  // nested in D1 would otherwise be a column going back.
  const Case cases[] = {
      {"plain", Sheet("<row r=\"2\">" + cell + "</row>"), true},
      {"prolog, byte order mark, comments, instructions and white space around the root",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c > d --><?pi x?>" +
           Sheet("<row r=\"2\">" + cell + "</row>") + " \n<!--after--><?pi?>\t",
       true},
      {"prefixed names, single quotes, spaced attributes, rows and cells without r",
       "<x:worksheet xmlns:x='urn:x'><x:sheetData><x:row r = '1' spans=\"1:2\"\t>"
       "<x:c><x:v>1</x:v></x:c><x:c r=\"C1\" s=\"1\"/></x:row><x:row><x:c/></x:row>"
       "<x:row r=\"1048576\"><x:c r=\"XFD1048576\"/></x:row></x:sheetData></x:worksheet>",
       true},
      {"references, CDATA, markup-like text in values",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\" x=\"a &gt; b/&#x41;&#65;\">"
             "<is><t>&amp;&lt;&quot;&apos; > ]]&gt;</t><t><![CDATA[<a>&x;]]></t></is></c></row>"),
       true},
      {"cells of several values, empty values, cells in a cell's child",
       Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v><v></v></c><c r=\"B1\"><v></v></c>"
             "<c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c><c r=\"D1\"><x><c "
             "r=\"A1\"/></x></c></row>"),
       true},
      {"empty sheetData and elements around it",
       "<worksheet><dimension ref=\"A1\"/><sheetData/><pageMargins left=\"0.7\"/></worksheet>",
       true},
      {"end tag with white space", Sheet("<row r=\"1\"></row >"), true},
      {"cells of the common forms and cells near them",
       Sheet("<row r=\"1\"><c r=\"A1\" s=\"3\" t=\"n\"><v>1</v></c><c t=\"inlineStr\" r=\"B1\">"
             "<is><t>a&amp;b</t></is></c><c r=\"C1\" s=\"2\"/><c r=\"D1\"></c><c\tr=\"E1\"  />"
             "<c r=\"F1\" x=\"&lt;\"><v>2</v></c><c r='G1'><v>3</v></c><c><v>4</v></c>"
             "<c r=\"I1\" s=\">\"><f>A1</f><v>5</v></c></row>"),
       true},
      {"DTD", "<!DOCTYPE worksheet>" + Sheet(""), false},
      {"text before the root", "x" + Sheet(""), false},
      {"text after the root", Sheet("") + "x", false},
      {"byte order mark after the root", Sheet("") + "\xEF\xBB\xBF", false},
      {"a second root", Sheet("") + "<worksheet/>", false},
      {"CDATA outside the root", Sheet("") + "<![CDATA[x]]>", false},
      {"nothing", "", false},
      {"only a prolog", "<?xml version=\"1.0\"?>", false},
      {"no sheetData", "<worksheet><cols/></worksheet>", false},
      {"a second sheetData", "<worksheet><sheetData/><sheetData/></worksheet>", false},
      {"an element other than a row in sheetData", Sheet("<col/>"), false},
      {"a cell directly in sheetData", Sheet("<c r=\"A1\"/>"), false},
      {"mismatched end tag", Sheet("<row r=\"1\"></rows>"), false},
      {"end tag of another prefix", Sheet("<row r=\"1\"></x:row>"), false},
      {"cell closed by another end tag", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></cc></row>"),
       false},
      {"cell closed by an end tag of another prefix",
       Sheet("<row r=\"1\"><c r=\"A1\"><is><t>x</t></is></x:c></row>"), false},
      {"value closed by another end tag", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</t></c></row>"),
       false},
      {"stray end tag", Sheet("<row r=\"1\"/></row>"), false},
      {"unclosed element", "<worksheet><sheetData><row r=\"1\">", false},
      {"end tag with an attribute", Sheet("<row r=\"1\"></row r=\"1\">"), false},
      {"tag cut by the end", Sheet("") + "<a", false},
      {"comment cut by the end", Sheet("") + "<!-- x", false},
      {"empty tag name", Sheet("< row/>"), false},
      {"nameless tag", Sheet("<>"), false},
      {"slash inside an empty tag", Sheet("<row r=\"1\"/ >"), false},
      {"unquoted attribute", Sheet("<row r=1/>"), false},
      {"attribute without a value", Sheet("<row r/>"), false},
      {"attributes not apart", Sheet("<row r=\"1\"s=\"2\"/>"), false},
      {"attribute twice", Sheet("<row r=\"1\" r=\"1\"/>"), false},
      {"the same attribute twice in other attributes",
       Sheet("<row a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" b=\"6\"/>"), false},
      {"< in an attribute value", Sheet("<row r=\"1\" x=\"<\"/>"), false},
      {"unknown entity in an attribute value", Sheet("<row r=\"1\" x=\"&bad;\"/>"), false},
      {"unknown entity in text",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&bad;</t></is></c></row>"), false},
      {"reference without its semicolon", Sheet("<row r=\"1\"><c><v>&amp</v></c></row>"), false},
      {"reference to a character XML does not allow",
       Sheet("<row r=\"1\"><c><v>&#0;</v></c></row>"), false},
      {"rows going back", Sheet("<row r=\"2\"/><row r=\"2\"/>"), false},
      {"rows going back, r given any prefix",
       "<x:worksheet xmlns:x='urn:x'><x:sheetData><x:row x:r=\"2\"/><x:row :r=\"2\"/>"
       "</x:sheetData></x:worksheet>",
       false},
      {"row 0", Sheet("<row r=\"0\"/>"), false},
      {"row past the grid", Sheet("<row r=\"1048577\"/>"), false},
      {"row that is no number", Sheet("<row r=\"1a\"/>"), false},
      {"row without r past the grid", Sheet("<row r=\"1048576\"/><row/>"), false},
      {"columns going back", Sheet("<row r=\"1\"><c r=\"B1\"/><c r=\"B1\"/></row>"), false},
      {"columns going back in cells with values",
       Sheet("<row r=\"1\"><c r=\"B1\" s=\"1\"><v>1</v></c><c r=\"A1\" t=\"inlineStr\"><is><t>x"
             "</t></is></c></row>"),
       false},
      {"attribute of a cell twice",
       Sheet("<row r=\"1\"><c r=\"A1\" s=\"1\" s=\"1\"><v>1</v></c></row>"), false},
      {"attributes of a cell not apart", Sheet("<row r=\"1\"><c r=\"A1\"s=\"1\"/></row>"), false},
      {"< in a cell's attribute value", Sheet("<row r=\"1\"><c r=\"A1\" t=\"<\"/></row>"), false},
      {"unknown entity in a cell's value", Sheet("<row r=\"1\"><c r=\"A1\"><v>&bad;</v></c></row>"),
       false},
      {"cell past the last row", Sheet("<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"), false},
      {"column past the grid", Sheet("<row r=\"1\"><c r=\"XFE1\"/></row>"), false},
      {"cell reference that is no reference", Sheet("<row r=\"1\"><c r=\"1A\"/></row>"), false},
      {"cell without r past the grid", Sheet("<row r=\"1\"><c r=\"XFD1\"/><c/></row>"), false},
      {"elements nested too deep", "<worksheet><sheetData/>" + nested + "</worksheet>", false},
  };
  for (const Case& c : cases) {
    // Both ends are included: at 0 the first chunk is empty and at the full size the second one
    // is, which are the two ways of handing the sheet over whole. The empty sheet runs once, with
    // two empty chunks, and has to be refused.
    for (std::size_t at = 0; at <= c.sheet.size(); ++at) {
      // A checker carries its state from chunk to chunk, so each cut needs a new one. No row
      // counts as written here.
      SheetChecker checker({});
      // A refusal may come from either chunk or only at the end, as with an unclosed element; the
      // result is the same, and nothing is fed after a refusal.
      const bool passed = checker.Feed(std::string_view(c.sheet).substr(0, at)) &&
                          checker.Feed(std::string_view(c.sheet).substr(at)) && checker.Finish();
      EXPECT_EQ(passed, c.passes) << c.what << ", cut at " << at;
      // One failing cut is enough for a case. A broken rule would otherwise report nearly every
      // position in the sheet; the next case still runs.
      if (passed != c.passes) break;
    }
  }
}

// The fast reading against the plain one, token by token, on sheets of the usual forms
// mutated at random (bytes that start, end and quote markup put in, taken out or
// changed) and handed over in random chunks: both must pass and refuse the same.
TEST(XlsxSheetCheck, FastReadingAgreesWithTokenByTokenOnMutatedSheets) {
  // The seeds cover prefixed and unprefixed names, r with a prefix, indentation, CDATA and a byte
  // order mark. Not all pass unchanged: the fourth goes back from row 3 to row 2, and the third
  // has an A3 in row 2, which is refused only when index 1 is the written row.
  const std::string seeds[] = {
      "<?xml version=\"1.0\"?>\n" +
          Sheet("<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"inlineStr\"><is><t>a &amp; b</t></is>"
                "</c><c r=\"B1\" s=\"1\"><v>12</v></c></row><row r=\"3\"><c r=\"C3\"><f>A1</f>"
                "<v>2</v></c><c r=\"D3\"/></row><row/>"),
      "<x:worksheet xmlns:x='urn:x'><x:sheetData><x:row r='2'><x:c r='A2'><x:v>1</x:v></x:c>"
      "<x:c><x:is><x:t>q</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>",
      "\xEF\xBB\xBF<worksheet><!-- c --><sheetData><row r=\"1\"><c r=\"A1\"><v><![CDATA[1]]></v>"
      "</c></row><row r=\"2\"><c r=\"A3\"><v>3</v></c></row></sheetData><?pi x?></worksheet> ",
      "<x:worksheet xmlns:x='urn:x'><x:sheetData><x:row x:r=\"3\"><x:c x:r=\"B3\"/></x:row>"
      "<x:row x:r=\"2\"/></x:sheetData></x:worksheet>",
      Sheet(
          "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>客户</t></is></c><c r=\"B2\" s=\"1\">"
          "<v>14.75</v></c><c r=\"C2\" s=\"2\" t=\"s\"><v>0</v></c><c r=\"D2\"/></row><row r=\"3\">"
          "<c r=\"A3\"><v>1</v></c><c r=\"Z3\" t=\"b\"><v>1</v></c></row>"),
      "<worksheet>\n <sheetData>\n  <row r=\"1\">\n   <c r=\"A1\" t=\"inlineStr\">\n    <is>\n"
      "     <t>x</t>\n    </is>\n   </c>\n  </row>\n </sheetData>\n</worksheet>\n",
  };
  // Besides single markup characters there are whole tags and attributes, so that many mutated
  // sheets stay close to valid and get past the first few bytes.
  const std::string pieces[] = {
      "<",        ">",        "/",    "\"",        "'",    "&",        "&amp;",
      "&x;",      " ",        "=",    "<v>",       "</v>", "</c>",     "<c r=\"A1\">",
      ":",        "</t>",     "<!--", "<![CDATA[", "x:",   "r=\"B1\"", "\t",
      " s=\"1\"", " t=\"n\"", "/>",   "0",         "A",    "r=\"A2\" "};
  // The fixed seed makes each run repeat the same sheets. The generator's numbers are set by the
  // C++ standard and are reduced with %, because the library's distributions may differ between
  // implementations.
  std::mt19937 random(2024);
  int mismatches = 0;
  // Stops after five mismatches, since each one prints a whole sheet.
  for (int n = 0; n < 100000 && mismatches < 5; ++n) {
    std::string sheet = seeds[random() % std::size(seeds)];
    // One to three mutations, each applied to the result of the one before.
    for (int m = 1 + static_cast<int>(random() % 3); m > 0; --m) {
      // The position may be the end of the sheet, where erasing removes nothing and inserting
      // appends.
      const std::size_t at = random() % (sheet.size() + 1);
      const std::string& piece = pieces[random() % std::size(pieces)];
      switch (random() % 4) {
        case 0:
          sheet.erase(at, 1 + random() % 3);
          break;
        case 1:
          sheet.insert(at, piece);
          break;
        case 2:
          // Only this mutation writes in place, so it needs a byte to exist at the position. It
          // uses just the first character of the piece, which keeps the length unchanged.
          if (at < sheet.size()) sheet[at] = piece[0];
          break;
        default:
          // Any byte value can come up, including zero and bytes that are not valid UTF-8.
          sheet.insert(at, 1, static_cast<char>(random() % 256));
          break;
      }
    }
    // Up to three cuts give one to four chunks. Equal cuts or cuts at an end give empty chunks,
    // which the checker has to accept.
    std::vector<std::size_t> cuts(random() % 4);
    for (std::size_t& cut : cuts) cut = random() % (sheet.size() + 1);
    // The loop below takes cut - from as a length. With cuts 9 and 4 out of order this would wrap
    // around to a huge number and the checker would get some bytes twice.
    std::sort(cuts.begin(), cuts.end());
    // Index 0 to 3 stands for rows 1 to 4, so the written row is sometimes one the sheet has and
    // sometimes not.
    const std::vector<std::uint32_t> written = {static_cast<std::uint32_t>(random() % 4)};
    // Runs the sheet through a new checker with the same cuts and the same written row each time,
    // so the reading is the only thing that differs between the two calls.
    const auto check = [&](SheetChecker::Reading reading) {
      SheetChecker checker(written, reading);
      std::size_t from = 0;
      for (const std::size_t cut : cuts) {
        if (!checker.Feed(std::string_view(sheet).substr(from, cut - from))) return false;
        from = cut;
      }
      // The last chunk runs from the final cut to the end; without cuts it is the whole sheet.
      return checker.Feed(std::string_view(sheet).substr(from)) && checker.Finish();
    };
    const bool fast = check(SheetChecker::Reading::Fast);
    // No expected verdict is known for a mutated sheet, so the token by token reading serves as
    // the reference. A fault that both readings share does not show here; the fixed cases above
    // hold the rules themselves.
    if (fast != check(SheetChecker::Reading::TokenByToken)) {
      ++mismatches;
      ADD_FAILURE() << "fast reading " << (fast ? "passes" : "refuses") << ": " << sheet;
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook::xlsx

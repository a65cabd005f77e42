// The tokenizer gets a part in chunks of any size: a token cut by a chunk boundary at
// any byte must come out whole and the same as when the part arrives in one piece. A
// skip to the next element gives, wherever it starts, what it gives on that input alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

struct Token {
  XmlToken::Kind kind;
  std::string bytes;
  std::string name;
  bool operator==(const Token&) const = default;
};

// Drains tokens into `out` until the tokenizer needs more input or ends; the last status.
XmlTokenizer::Status Drain(XmlTokenizer& tokenizer, std::vector<Token>& out) {
  XmlToken t;
  XmlTokenizer::Status status;
  while ((status = tokenizer.Next(t)) == XmlTokenizer::Status::Token)
    out.push_back({t.kind, std::string(t.bytes), std::string(t.name)});
  return status;
}

// The tokens of `xml` handed over in two chunks split at `at`.
std::vector<Token> TokensSplitAt(const std::string& xml, std::size_t at,
                                 XmlTokenizer::Status& end) {
  XmlTokenizer tokenizer;
  std::vector<Token> tokens;
  tokenizer.Append(std::string_view(xml).substr(0, at));
  end = Drain(tokenizer, tokens);
  if (end == XmlTokenizer::Status::NeedMore) {
    tokenizer.Append(std::string_view(xml).substr(at));
    tokenizer.Finish();
    end = Drain(tokenizer, tokens);
  }
  return tokens;
}

TEST(XmlTokenizer, TokensCutAtEveryByteComeOutWhole) {
  const std::vector<std::string> documents = {
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<worksheet xmlns="urn:x"><sheetData><row r="1" spans="1:2">)"
      R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"> a &amp; b </t></is></c>)"
      R"(<c r="B1" s="3"/></row></sheetData></worksheet>)",
      R"(<x:root a='1 > 0' b="&lt;&#x41;"><!-- a comment -- with > inside --><x:v>12.5</x:v></x:root>)",
      "<r><![CDATA[ <not a tag> ]] ]]><?pi some > data?>\r\n\ttext\xE4\xB8\xAD</r>",
      "<!DOCTYPE r [<!ENTITY e \"x\">]><r/>",
  };
  for (const std::string& xml : documents) {
    XmlTokenizer::Status wholeEnd;
    const std::vector<Token> whole = TokensSplitAt(xml, xml.size(), wholeEnd);
    ASSERT_FALSE(whole.empty()) << xml;
    ASSERT_EQ(wholeEnd, XmlTokenizer::Status::End) << xml;
    std::string joined;
    for (const Token& t : whole) joined += t.bytes;
    EXPECT_EQ(joined, xml) << "the tokens give back every byte";
    for (std::size_t at = 0; at < xml.size(); ++at) {
      XmlTokenizer::Status end;
      EXPECT_EQ(TokensSplitAt(xml, at, end), whole) << xml << " split at " << at;
      EXPECT_EQ(end, XmlTokenizer::Status::End) << xml << " split at " << at;
    }
  }
}

TEST(XmlTokenizer, ATokenCutByTheEndOfThePartIsAnError) {
  for (const std::string xml : {"<r a=\"1\"", "<r><!-- open", "<r><![CDATA[ x ]]", "<r></r"}) {
    XmlTokenizer::Status end;
    TokensSplitAt(xml, xml.size(), end);
    EXPECT_EQ(end, XmlTokenizer::Status::Error) << xml;
  }
}

// What a skip to the next `<row` from the start of `rest` gives, found the plain way: the
// first one its name ends after, refused when a stop lies whole before it.
XmlTokenizer::Skip PlainSkip(std::string_view rest, std::initializer_list<std::string_view> stops,
                             std::size_t* distance) {
  for (std::size_t at = rest.find("<row"); at != std::string_view::npos && at + 4 < rest.size();
       at = rest.find("<row", at + 1)) {
    if (std::string_view(" \t\r\n/>").find(rest[at + 4]) == std::string_view::npos) continue;
    for (const std::string_view stop : stops)
      if (rest.substr(0, at).find(stop) != std::string_view::npos)
        return XmlTokenizer::Skip::Refused;
    *distance = at;
    return XmlTokenizer::Skip::Skipped;
  }
  return XmlTokenizer::Skip::NeedMore;
}

// The look for stops ahead of a skip is kept for the skips after it: each skip, from every
// byte on in turn, must still find what the plain look finds, with the part in one piece,
// in two, and in one whose bytes passed over are dropped (by an empty Append) every step.
TEST(XmlTokenizer, ASkipFindsWhatThePlainLookFinds) {
  std::string xml;
  for (int r = 1; r <= 40; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c>";
    if (r == 5) xml += "<c><f t=\"array\" ref=\"B5:B6\">1</f></c>";
    if (r == 12) xml += "<!-- x -->";
    if (r == 13 || r == 14) xml += "<?pi?>";
    if (r == 30) xml += "<c><v>sheetDat</v></c>";
    xml += "</row>";
    if (r == 20) xml += "array";  // a stop that ends right where a skip ends
  }
  const std::initializer_list<std::string_view> stops = {"<!", "<?", "sheetData", "array"};
  for (const std::size_t given : {xml.size(), xml.size() / 3, xml.size() + 1}) {
    XmlTokenizer walked;
    walked.Append(std::string_view(xml).substr(0, given));
    std::size_t held = std::min(given, xml.size());
    for (std::size_t at = 0; at < xml.size(); ++at) {
      if (held < xml.size() && at >= held / 2) {
        walked.Append(std::string_view(xml).substr(held));
        held = xml.size();
      }
      std::size_t expected = 0;
      std::size_t found = 0;
      ASSERT_EQ(walked.FindElement("row", stops, &found),
                PlainSkip(std::string_view(xml).substr(at, held - at), stops, &expected))
          << "from " << at << ", part given as " << given;
      EXPECT_EQ(found, expected) << "from " << at << ", part given as " << given;
      walked.Pass(1);
      if (given > xml.size()) walked.Append({});
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook::xlsx

// The tokenizer gets a part in chunks of any size: a token cut by a chunk boundary at
// any byte must come out whole and the same as when the part arrives in one piece.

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

}  // namespace
}  // namespace tessaly::workbook::xlsx

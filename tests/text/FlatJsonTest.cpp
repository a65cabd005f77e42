// Reading back the one-line JSON objects the program writes.

#include <gtest/gtest.h>

#include "text/FlatJson.h"
#include "text/JsonText.h"

namespace tessaly::text {
namespace {

// Numbers keep their source characters, so 12 comes back as the text "12", and `isString` is what
// tells it from a quoted "12".
TEST(FlatJsonTest, WhatJsonStringWritesReadsBackAsItWas) {
  const std::string texts[] = {"", "报表/一月.xls", "a\"b\\c\r\n\t\x01\x7f", "😀 emoji", "/slash"};
  for (const std::string& text : texts) {
    const auto members =
        ParseFlatJsonObject("{\"t\": " + JsonString(text) + ", \"n\": 12, \"b\": true}");
    ASSERT_TRUE(members) << text;
    EXPECT_EQ(members->at("t").text, text);
    EXPECT_TRUE(members->at("t").isString);
    EXPECT_EQ(members->at("n").text, "12");
    EXPECT_FALSE(members->at("n").isString);
  }
  // These escapes are written by hand: the surrogate pair must join into one character, U+1F600,
  // and `\/` must lose its backslash.
  const auto escaped = ParseFlatJsonObject(R"({"s": "\ud83d\ude00\u00e9\/"})");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->at("s").text, "😀é/");
}

TEST(FlatJsonTest, ALineCutShortOrMalformedIsNoObject) {
  const std::string line = R"({"path": "a.xls", "size": 1234, "ok": false})";
  // Tries each proper prefix, from the empty text to the line without its closing brace.
  for (std::size_t cut = 0; cut < line.size(); ++cut)
    EXPECT_FALSE(ParseFlatJsonObject(line.substr(0, cut))) << line.substr(0, cut);
  EXPECT_TRUE(ParseFlatJsonObject(line + "\n"));
  // Includes a high surrogate without its partner and a raw tab inside a string.
  for (const char* bad : {R"({"a": 1} x)", R"({"a": [1]})", R"({"a": "\ud800"})", R"({"a": 1,})",
                          R"({"a" 1})", R"({"a": "tab	in"})", R"({"a": 12x})"})
    EXPECT_FALSE(ParseFlatJsonObject(bad)) << bad;
}

}  // namespace
}  // namespace tessaly::text

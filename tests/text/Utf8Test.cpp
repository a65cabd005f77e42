// The UTF-8/UTF-16 codec and the ASCII case fold every engine and the command line share.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text/AsciiCase.h"
#include "text/Utf8.h"

namespace tessaly::text {
namespace {

// `length` is how many bytes the first character takes; it is not compared in rows where `code` is
// nullopt.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::optional<char32_t> code;  // nullopt: no well-formed sequence starts the bytes
  std::size_t length;
};

// Rows sit on both sides of each boundary: C2 80 is the smallest valid 2-byte form and C1 BF is
// overlong, ED 9F BF is valid and ED A0 80 is a surrogate. As a worked value, E4 B8 AD carries the
// bits 4, 0x38 and 0x2D, and 0x4000 + 0xE00 + 0x2D = 0x4E2D.
TEST(Utf8, DecodesOnlyWellFormedSequences) {
  const DecodeCase cases[] = {
      {"ascii", "a", U'a', 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"only the first character", "ab", U'a', 1},
      {"2-byte", "\xC3\xA9", 0xE9, 2},
      {"3-byte", "\xE4\xB8\xAD", 0x4E2D, 3},
      {"4-byte", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"smallest 2-byte", "\xC2\x80", 0x80, 2},
      {"largest 2-byte", "\xDF\xBF", 0x7FF, 2},
      {"smallest 3-byte", "\xE0\xA0\x80", 0x800, 3},
      {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"just above the surrogates", "\xEE\x80\x80", 0xE000, 3},
      {"largest 3-byte", "\xEF\xBF\xBF", 0xFFFF, 3},
      {"smallest 4-byte", "\xF0\x90\x80\x80", 0x10000, 4},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"empty", "", std::nullopt, 0},
      {"stray continuation byte",
       "\x80"
       "a",
       std::nullopt, 0},
      {"2-byte cut", "\xC3", std::nullopt, 0},
      {"3-byte cut", "\xE4\xB8", std::nullopt, 0},
      {"4-byte cut", "\xF0\x9F\x98", std::nullopt, 0},
      {"continuation missing", "\xE4\x41\xAD", std::nullopt, 0},
      {"last continuation missing",
       "\xF0\x9F\x98"
       "a",
       std::nullopt, 0},
      {"lead after lead", "\xC3\xC3\xA9", std::nullopt, 0},
      {"overlong 2-byte C0", "\xC0\xAF", std::nullopt, 0},
      {"overlong 2-byte C1", "\xC1\xBF", std::nullopt, 0},
      {"overlong 3-byte", "\xE0\x80\xAF", std::nullopt, 0},
      {"overlong 3-byte, largest", "\xE0\x9F\xBF", std::nullopt, 0},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", std::nullopt, 0},
      {"overlong 4-byte, largest", "\xF0\x8F\xBF\xBF", std::nullopt, 0},
      {"high surrogate", "\xED\xA0\x80", std::nullopt, 0},
      {"low surrogate", "\xED\xBF\xBF", std::nullopt, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
      {"lead F5", "\xF5\x80\x80\x80", std::nullopt, 0},
      {"lead F8", "\xF8\x88\x80\x80\x80", std::nullopt, 0},
      {"byte FF", "\xFF", std::nullopt, 0},
  };
  for (const DecodeCase& c : cases) {
    const auto decoded = DecodeUtf8(c.bytes);
    // Fatal, because with a mismatch the lines below could dereference an empty optional.
    ASSERT_EQ(decoded.has_value(), c.code.has_value()) << c.what;
    if (!decoded) continue;
    EXPECT_EQ(decoded->code, *c.code) << c.what;
    EXPECT_EQ(decoded->length, c.length) << c.what;
  }
}

struct EncodeCase {
  const char* what;
  char32_t code;
  std::string utf8;
  std::u16string utf16;
};

// For 0x1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, give the unit D83D and
// its lower ten, 0x200, give DE00. Values that are not scalar must still add something, U+FFFD, so
// a bad code leaves a visible mark.
TEST(Utf8, EncodesToUtf8AndUtf16) {
  const EncodeCase cases[] = {
      {"ascii", U'A', "A", u"A"},
      {"2-byte", 0xE9, "\xC3\xA9", {0xE9}},
      {"3-byte", 0x4E2D, "\xE4\xB8\xAD", {0x4E2D}},
      {"largest 3-byte", 0xFFFF, "\xEF\xBF\xBF", {0xFFFF}},
      {"4-byte becomes two units", 0x1F600, "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"smallest 4-byte", 0x10000, "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
      {"U+10FFFF", 0x10FFFF, "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"a surrogate becomes U+FFFD", 0xD800, "\xEF\xBF\xBD", {0xFFFD}},
      {"above U+10FFFF becomes U+FFFD", 0x110000, "\xEF\xBF\xBD", {0xFFFD}},
  };
  for (const EncodeCase& c : cases) {
    // Starting from a text that is not empty shows that the encoder appends and does not
    // overwrite.
    std::string utf8 = "x";
    AppendUtf8(utf8, c.code);
    EXPECT_EQ(utf8, "x" + c.utf8) << c.what;
    std::u16string utf16 = u"x";
    AppendUtf16(utf16, c.code);
    EXPECT_EQ(utf16, u"x" + c.utf16) << c.what;
  }
}

// Every scalar value survives UTF-8 and UTF-16 and back, and counts as its UTF-16 units.
TEST(Utf8, EveryScalarValueRoundTrips) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    // Surrogates are encoded as U+FFFD, so they could not come back as themselves.
    if (IsSurrogate(code)) continue;
    std::string utf8;
    AppendUtf8(utf8, code);
    const auto decoded = DecodeUtf8(utf8);
    // Fatal checks stop at the first bad value; otherwise one defect could print over a million
    // failures. The length is compared too, so a decoder that leaves bytes unread fails.
    ASSERT_TRUE(decoded && decoded->code == code && decoded->length == utf8.size())
        << std::hex << static_cast<std::uint32_t>(code);
    std::u16string utf16;
    AppendUtf16(utf16, code);
    ASSERT_EQ(Utf16Length(utf8), utf16.size()) << std::hex << static_cast<std::uint32_t>(code);
    // Two units are joined only if they are a high and a low surrogate in that order; otherwise
    // the first unit is taken as the code, and a wrong pair shows up as a mismatch below.
    const char32_t back = utf16.size() == 2 && IsHighSurrogate(utf16[0]) && IsLowSurrogate(utf16[1])
                              ? JoinSurrogates(utf16[0], utf16[1])
                              : utf16[0];
    ASSERT_EQ(back, code) << std::hex << static_cast<std::uint32_t>(code);
  }
}

// The mixed row counts 1 + 1 + 1 + 2 = 5, since only the 4-byte character needs two units. A
// 4-byte character cut to three bytes counts 3, one for each byte, and not one for the broken
// sequence.
TEST(Utf8, Utf16LengthCountsAnIllFormedByteAsOneUnit) {
  const struct {
    std::string utf8;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 5},
      {"\x80\x80", 2},
      {"\xF0\x9F\x98", 3},
      {"\xED\xA0\x80"
       "a",
       4},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.utf8;
}

// The punctuation row would come out equal if folding merely set bit 0x20: `@` is 0x40 and the
// backtick 0x60. The fold therefore has to test for the letter range first.
TEST(AsciiCase, FoldsAsciiLettersOnly) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"xl/Workbook.XML", "XL/workbook.xml", true},
      {"", "", true},
      {"a", "ab", false},
      {"@[`{", "`{@[", false},          // the neighbours of the letters differ by 0x20 too
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    // Comparing and lowering must agree on each row, so either can be used to match names.
    EXPECT_EQ(LowerAscii(c.a) == LowerAscii(c.b), c.equal) << c.a << " " << c.b;
  }
  // The underscore, 0x5F, would turn into 0x7F under a blind change of that bit, and the two bytes
  // of É must pass through untouched.
  EXPECT_EQ(LowerAscii("\xC3\x89Z_1"), "\xC3\x89z_1");
  // The same rules hold for UTF-16 text, including the refusal of a mere prefix.
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"Workbook", u"WORKBOOK"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\u00C9", u"\u00E9"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"Book", u"Books"));
}

}  // namespace
}  // namespace tessaly::text

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/TextOps.h"

namespace tessaly::text {
namespace {

constexpr CodePage kUtf8 = CodePage::Utf8;
constexpr CodePage kGbk = CodePage::DoubleByte936;

// "啊啊" in code page 936 and "中中" in UTF-8: the bytes across the two characters
// (second byte of one, first of the next) must never be found.
const std::string kGbkPair = "\xB0\xA1\xB0\xA1";
const std::string kUtf8Pair = "\xE4\xB8\xAD\xE4\xB8\xAD";

struct FindCase {
  const char* what;
  std::string text;
  std::string search;
  int start;
  CodePage codePage;
  int first;  // FindText from `start`
  int last;   // FindTextFromEnd (ignores `start`)
};

TEST(TextOps, FindAndFindFromEnd) {
  const FindCase cases[] = {
      {"plain", "abcb", "b", 1, kUtf8, 2, 4},
      {"plain 936", "abcb", "b", 1, kGbk, 2, 4},
      {"last match overlaps", "aaa", "aa", 1, kUtf8, 1, 2},
      {"last match overlaps 936", "aaa", "aa", 1, kGbk, 1, 2},
      {"empty text", "", "a", 1, kUtf8, -1, -1},
      {"empty text 936", "", "a", 1, kGbk, -1, -1},
      {"empty search", "abc", "", 1, kUtf8, 1, 1},
      {"empty search in empty text", "", "", 1, kGbk, -1, -1},
      {"search longer than text", "ab", "abc", 1, kUtf8, -1, -1},
      {"start skips a match", "abcb", "b", 3, kUtf8, 4, 4},
      {"start below 1 counts as 1", "abcb", "b", -5, kGbk, 2, 4},
      {"start on the last byte", "abcb", "b", 4, kUtf8, 4, 4},
      {"start beyond the length", "abcb", "b", 5, kUtf8, -1, 4},
      {"across two characters 936", kGbkPair, "\xA1\xB0", 1, kGbk, -1, -1},
      {"second byte 936", kGbkPair, "\xA1", 1, kGbk, -1, -1},
      {"whole character 936", kGbkPair, "\xB0\xA1", 1, kGbk, 1, 3},
      {"across two characters utf-8", kUtf8Pair, "\xAD\xE4", 1, kUtf8, -1, -1},
      {"inside a character utf-8", kUtf8Pair, "\xB8\xAD", 1, kUtf8, -1, -1},
      {"whole character utf-8", kUtf8Pair, "\xE4\xB8\xAD", 1, kUtf8, 1, 4},
      // 0x81 leads a double-byte character in 936 whose second byte is 'a'; in UTF-8 it is
      // an invalid byte that counts as one character.
      {"ascii trail byte 936",
       "\x81"
       "aa",
       "a", 1, kGbk, 3, 3},
      {"invalid byte utf-8",
       "\x81"
       "aa",
       "a", 1, kUtf8, 2, 3},
      {"lead byte at the end 936", "a\x81", "\x81", 1, kGbk, 2, 2},
      // A cut UTF-8 sequence is two invalid bytes, so a match may start on its second byte.
      {"cut sequence utf-8",
       "\xE4\xB8"
       "a",
       "\xB8"
       "a",
       1, kUtf8, 2, 2},
      {"cut sequence 936",
       "\xE4\xB8"
       "a",
       "\xB8"
       "a",
       1, kGbk, -1, -1},
      {"mixed text utf-8", "报表2024报表", "报表", 1, kUtf8, 1, 11},
      // The candidates start at the byte given, even the second byte of a character.
      {"start on a second byte 936", kGbkPair, "\xA1\xB0", 2, kGbk, 2, -1},
      // Under UTF-8 they start at the next character instead.
      {"start inside a character utf-8", kUtf8Pair, "\xB8\xAD", 2, kUtf8, -1, -1},
      {"start inside the first of two utf-8", kUtf8Pair, "\xE4\xB8\xAD", 3, kUtf8, 4, 4},
      {"start inside the last character utf-8", kUtf8Pair, "\xAD", 5, kUtf8, -1, -1},
      // Forms that are not well-formed UTF-8 are single invalid bytes, so a match may
      // start right after their first byte; a well-formed 4-byte character is stepped
      // over whole.
      {"overlong 2-byte form utf-8",
       "\xC0\xAF"
       "a",
       "\xAF"
       "a",
       1, kUtf8, 2, 2},
      {"overlong 3-byte form utf-8", "\xE0\x80\xAF", "\x80\xAF", 1, kUtf8, 2, 2},
      {"overlong 4-byte form utf-8", "\xF0\x80\x80\xAF", "\x80\x80\xAF", 1, kUtf8, 2, 2},
      {"surrogate utf-8", "\xED\xA0\x80", "\xA0\x80", 1, kUtf8, 2, 2},
      {"beyond U+10FFFF utf-8", "\xF4\x90\x80\x80", "\x90\x80", 1, kUtf8, 2, 2},
      {"inside a 4-byte character utf-8", "\xF0\x9F\x98\x80", "\x98\x80", 1, kUtf8, -1, -1},
      {"across two 4-byte characters utf-8", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\x80\xF0", 1,
       kUtf8, -1, -1},
      {"4-byte character cut at the end utf-8", "a\xF0\x9F\x98", "\x9F\x98", 1, kUtf8, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindText(c.text, c.search, c.start, c.codePage), c.first);
    EXPECT_EQ(FindTextFromEnd(c.text, c.search, c.codePage), c.last);
  }
}

struct ReplaceCase {
  const char* what;
  std::string text;
  std::string search;
  std::string replacement;
  int start;
  int count;
  CodePage codePage;
  std::string expected;
};

TEST(TextOps, ReplaceSubText) {
  const ReplaceCase cases[] = {
      {"no overlap", "aaa", "aa", "b", 1, -1, kUtf8, "ba"},
      {"no overlap 936", "aaa", "aa", "b", 1, -1, kGbk, "ba"},
      {"count 1", "a.b.b", ".b", ".c", 1, 1, kUtf8, "a.c.b"},
      {"count 1 936", "a.b.b", ".b", ".c", 1, 1, kGbk, "a.c.b"},
      {"unlimited", "a.b.b", ".b", ".c", 1, -1, kUtf8, "a.c.c"},
      {"default replacement removes", "a.b.b", ".b", "", 1, -1, kUtf8, "a"},
      {"start copies the bytes before it", "a.b.b", ".b", ".c", 3, -1, kUtf8, "a.b.c"},
      {"start below 1", "xax", "x", "y", 0, -1, kUtf8, "yay"},
      {"start beyond the length", "abc", "c", "d", 4, -1, kUtf8, "abc"},
      {"count 0", "abc", "b", "d", 1, 0, kUtf8, "abc"},
      {"empty search", "abc", "", "d", 1, -1, kUtf8, "abc"},
      {"empty text", "", "a", "d", 1, -1, kGbk, ""},
      {"replacement not scanned again", "aa", "a", "aa", 1, -1, kUtf8, "aaaa"},
      {"across two characters 936", kGbkPair, "\xA1\xB0", "X", 1, -1, kGbk, kGbkPair},
      {"across two characters utf-8", kUtf8Pair, "\xAD\xE4", "X", 1, -1, kUtf8, kUtf8Pair},
      {"whole characters utf-8", "一月报表.xls", ".xls", "修改.xls", 1, -1, kUtf8,
       "一月报表修改.xls"},
      {"ascii trail byte 936",
       "\x81"
       "aa",
       "a", "b", 1, -1, kGbk,
       "\x81"
       "ab"},
      {"ascii trail byte utf-8",
       "\x81"
       "aa",
       "a", "b", 1, -1, kUtf8,
       "\x81"
       "bb"},
      {"lead byte at the end 936", "ab\x81", "b", "c", 1, -1, kGbk, "ac\x81"},
      {"start on a second byte 936", kGbkPair, "\xA1\xB0", "X", 2, -1, kGbk, "\xB0X\xA1"},
      {"start inside a character utf-8", kUtf8Pair, "\xB8\xAD", "X", 2, -1, kUtf8, kUtf8Pair},
      {"start inside the first of two utf-8", kUtf8Pair, "\xE4\xB8\xAD", "X", 2, -1, kUtf8,
       "\xE4\xB8\xADX"},
      {"4-byte characters stepped over whole utf-8", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\x80\xF0",
       "X", 1, -1, kUtf8, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"4-byte character cut at the end utf-8", "a\xF0\x9F\x98", "\x98", "x", 1, -1, kUtf8,
       "a\xF0\x9Fx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReplaceSubText(c.text, c.search, c.replacement, c.start, c.count, c.codePage),
              c.expected);
  }
}

TEST(TextOps, ACharacterCutByTheEndOfAViewIsNotReadPastIt) {
  // The bytes after the view would complete the character: they must not be looked at.
  const std::string whole = "a\xF0\x9F\x98\x80";
  const std::string_view cut = std::string_view(whole).substr(0, 4);
  EXPECT_EQ(FindText(cut, "\x9F\x98"), 3);
  EXPECT_EQ(ReplaceSubText(cut, "\x98", "x"), "a\xF0\x9Fx");
}

TEST(TextOps, RightPartAndLength) {
  EXPECT_EQ(RightPart("ab", 3), "ab");
  EXPECT_EQ(RightPart("abc", 2), "bc");
  EXPECT_EQ(RightPart("abc", 0), "");
  EXPECT_EQ(RightPart("abc", -1), "");
  EXPECT_EQ(RightPart(kGbkPair, 3), "\xA1\xB0\xA1");  // splits a character, byte-wise
  EXPECT_EQ(TextLength(kGbkPair.substr(0, 4)), 4);
  EXPECT_EQ(TextLength("中文"), 6);
  EXPECT_EQ(TextLength(""), 0);
}

}  // namespace
}  // namespace tessaly::text

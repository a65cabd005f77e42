#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/Sst.h"

namespace tessaly::workbook::xls {
namespace {

std::vector<std::string_view> Views(const std::vector<std::string>& parts) {
  return {parts.begin(), parts.end()};
}

std::string Counts(std::uint32_t total, std::uint32_t unique) {
  std::string data;
  Append32(data, total);
  Append32(data, unique);
  return data;
}

// A rich string with a phonetic block whose characters, runs and phonetic bytes all cross
// record boundaries; the reader takes the text only.
TEST(Sst, ReadsAcrossContinueRecords) {
  std::string first = Counts(2, 2);
  first += std::string("\x03\x00\x0D\x01\x00\x06\x00\x00\x00",
                       9);              // cch 3, wide+phonetic+rich, 1 run, 6 bytes
  first += std::string("\x2D\x4E", 2);  // 中, then the record ends
  std::string second = std::string("\x00", 1) + "\x87";   // option byte: 8-bit from here; 0x87
  second += "A";                                          // third character
  second += std::string("\x00\x00\x01", 3);               // the run begins ...
  std::string third = std::string("\x00", 1) + "phonet";  // ... ends here, then the phonetic block
  third += std::string("\x02\x00\x00", 3) + "hi";         // a plain second string
  const std::vector<std::string> parts{first, second, third};
  const auto sst = ParseSst(Views(parts));
  ASSERT_TRUE(sst);
  ASSERT_EQ(sst->positions.size(), 2u);
  EXPECT_EQ(SharedString(*sst, 0), u"中\u0087A");
  EXPECT_EQ(SharedString(*sst, 1), u"hi");
  EXPECT_FALSE(SharedString(*sst, 2));
  // Only a plain string is reused for a written text.
  EXPECT_FALSE(FindPlainString(*sst, u"中\u0087A"));
  EXPECT_EQ(FindPlainString(*sst, u"hi"), 1u);
  EXPECT_EQ(sst->positions[1].part, 2u);
  EXPECT_FALSE(sst->trailingBytes);
}

// A string appended after one whose runs and phonetic block end the table, in the last
// CONTINUE, is found where it was put, and the strings before it read as they did.
TEST(Sst, AppendsAfterARichStringThatEndsTheTable) {
  std::vector<std::string> parts{
      Counts(2, 2) +
          std::string("\x02\x00\x00"
                      "hi",
                      5) +
          std::string("\x02\x00\x0D\x01\x00\x04\x00\x00\x00\x2D\x4E", 11),
      std::string("\x00", 1) + "A" + std::string("\x00\x00\x01", 3),
      std::string("\x00", 1) + "ph" + "on"};
  ASSERT_TRUE(ParseSst(Views(parts)));
  Put32(parts[0], 4, 3);
  const SstPosition at = AppendSstString(parts, u"新字");
  EXPECT_EQ(at.part, 2u);
  const auto sst = ParseSst(Views(parts));
  ASSERT_TRUE(sst);
  EXPECT_EQ(SharedString(*sst, 0), u"hi");
  EXPECT_EQ(SharedString(*sst, 1), u"中A");
  EXPECT_EQ(SharedString(*sst, 2), u"新字");
  EXPECT_EQ(FindPlainString(*sst, u"新字"), 2u);
  EXPECT_FALSE(sst->trailingBytes);
}

// A written text is found however the table stores an equal plain string: 8-bit or
// UTF-16 characters, continued in the other width, or a header split between records.
TEST(Sst, FindsPlainStringsInTheFormTheyAreStoredIn) {
  const std::string decoy(
      "\x02\x00\x00"
      "zz",
      5);
  struct Case {
    const char* what;
    std::vector<std::string> parts;  // after the counts and the decoy
    std::u16string text;
    bool found;
  };
  const Case cases[] = {
      {"8-bit",
       {std::string("\x02\x00\x00"
                    "ab",
                    5)},
       u"ab",
       true},
      {"UTF-16 of 8-bit units",
       {std::string("\x02\x00\x01"
                    "a\0b\0",
                    7)},
       u"ab",
       true},
      {"UTF-16",
       {std::string("\x02\x00\x01\x2D\x4E"
                    "A\0",
                    7)},
       u"中A",
       true},
      {"one unit differs",
       {std::string("\x02\x00\x01\x2D\x4E"
                    "B\0",
                    7)},
       u"中A",
       false},
      {"8-bit string, text beyond 8 bits",
       {std::string("\x02\x00\x00"
                    "-N",
                    5)},
       u"中A",
       false},
      {"UTF-16 going on in 8 bits",
       {std::string("\x02\x00\x01\x2D\x4E", 5), std::string("\x00"
                                                            "A",
                                                            2)},
       u"中A",
       true},
      {"8 bits going on in UTF-16",
       {std::string("\x02\x00\x00"
                    "a",
                    4),
        std::string("\x01\x2D\x4E", 3)},
       u"a中",
       true},
      {"8 bits going on in UTF-16, differing",
       {std::string("\x02\x00\x00"
                    "a",
                    4),
        std::string("\x01\x2E\x4E", 3)},
       u"a中",
       false},
      {"header split",
       {std::string("\x02", 1), std::string("\x00\x00"
                                            "ab",
                                            4)},
       u"ab",
       true},
      {"rich text",
       {std::string("\x02\x00\x08\x01\x00"
                    "ab"
                    "\0\0\0\0",
                    11)},
       u"ab",
       false},
      {"longer",
       {std::string("\x03\x00\x00"
                    "abc",
                    6)},
       u"ab",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> parts = c.parts;
    parts[0] = Counts(2, 2) + decoy + parts[0];
    const auto sst = ParseSst(Views(parts));
    ASSERT_TRUE(sst);
    ASSERT_FALSE(sst->trailingBytes);
    EXPECT_EQ(FindPlainString(*sst, c.text),
              c.found ? std::optional<std::uint32_t>(1) : std::nullopt);
    EXPECT_EQ(FindPlainString(*sst, u"zz"), 0u);
  }
}

// A table whose strings are known from an earlier walk is walked again from a given
// string only: a correct append passes, and what an append can get wrong does not.
TEST(Sst, WalksAgainFromAStringOn) {
  std::vector<std::string> parts{Counts(2, 2) +
                                 std::string("\x02\x00\x00"
                                             "hi",
                                             5) +
                                 std::string("\x02\x00\x01\x2D\x4E"
                                             "A\0",
                                             7)};
  const auto read = ParseSst(Views(parts));
  ASSERT_TRUE(read);
  Put32(parts[0], 4, 3);
  SharedStrings layout = *read;
  layout.positions.push_back(AppendSstString(parts, u"新字"));
  const auto attached = AttachSst(Views(parts), layout);
  ASSERT_TRUE(attached);
  EXPECT_TRUE(StringsLieFrom(*attached, 1));
  EXPECT_EQ(FindPlainString(*attached, u"新字"), 2u);

  struct Fault {
    const char* what;
    std::size_t at;  // byte of parts[0] changed
    char value;
  };
  const std::size_t appended = layout.positions[2].offset;
  for (const Fault& f :
       {Fault{"count too long", appended, '\x03'}, Fault{"count too short", appended, '\x01'},
        Fault{"option byte", appended + 2, '\x00'}}) {
    SCOPED_TRACE(f.what);
    std::vector<std::string> broken = parts;
    broken[0][f.at] = f.value;
    const auto sst = AttachSst(Views(broken), layout);
    ASSERT_TRUE(sst);
    EXPECT_FALSE(StringsLieFrom(*sst, 1));
  }
  SharedStrings off = layout;
  ++off.positions[2].offset;
  EXPECT_FALSE(StringsLieFrom(*AttachSst(Views(parts), off), 1));
  std::vector<std::string> trailing = parts;
  trailing[0] += "z";
  EXPECT_FALSE(StringsLieFrom(*AttachSst(Views(trailing), layout), 1));
  // The counts must name the strings the layout holds.
  std::vector<std::string> counted = parts;
  Put32(counted[0], 4, 4);
  EXPECT_FALSE(AttachSst(Views(counted), layout));
}

// Strings compare unit by unit: a lone surrogate is not the replacement character that
// it reads as.
// A large table is searched in parts side by side: the string found is the table's first
// plain match, whichever part holds it, and a rich string of the same text is passed over.
TEST(Sst, ALargeTableGivesItsFirstPlainMatch) {
  constexpr std::uint32_t kCount = 450000;
  struct Case {
    std::vector<std::uint32_t> plain;  // where "dup" is stored plain
    std::optional<std::uint32_t> found;
  };
  const Case cases[] = {
      {{}, std::nullopt}, {{449999}, 449999}, {{420000, 130000}, 130000}, {{7, 300000}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain.size());
    std::string table = Counts(kCount, kCount);
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const bool plain = std::find(c.plain.begin(), c.plain.end(), i) != c.plain.end();
      if (i == 3 || i == 200000) {  // a rich "dup": one formatting run
        table += std::string("\x03\x00\x08\x01\x00", 5) + "dup" + std::string(4, '\0');
        continue;
      }
      const std::string text = plain ? "dup" : "k" + std::to_string(i);
      Append16(table, static_cast<std::uint16_t>(text.size()));
      table += std::string(1, '\0') + text;
    }
    const std::vector<std::string> parts{table};
    const auto sst = ParseSst(Views(parts));
    ASSERT_TRUE(sst);
    ASSERT_EQ(sst->positions.size(), kCount);
    EXPECT_EQ(FindPlainString(*sst, u"dup"), c.found);
  }
}

TEST(Sst, FindsOnlyTheSameUnits) {
  const std::vector<std::string> parts{Counts(1, 1) + std::string("\x01\x00\x01\x00\xD8", 5)};
  const auto sst = ParseSst(Views(parts));
  ASSERT_TRUE(sst);
  EXPECT_EQ(Utf16ToUtf8(*SharedString(*sst, 0)), "\uFFFD");
  EXPECT_FALSE(FindPlainString(*sst, u"\uFFFD"));
  EXPECT_EQ(FindPlainString(*sst, std::u16string(1, static_cast<char16_t>(0xD800))), 0u);
}

TEST(Sst, RefusesTablesThatDoNotAddUp) {
  for (const std::string& data : {Counts(1, 1),
                                  Counts(1, 1) + std::string("\x05\x00\x00"
                                                             "ab",
                                                             5),
                                  Counts(1, 1) + std::string("\x02\x00\x01"
                                                             "a",
                                                             4),
                                  Counts(1, 1000000)}) {
    EXPECT_FALSE(ParseSst({data}));
  }
  const auto extra = ParseSst({Counts(1, 1) + std::string("\x01\x00\x00"
                                                          "a"
                                                          "zz",
                                                          6)});
  ASSERT_TRUE(extra);
  EXPECT_TRUE(extra->trailingBytes);
}

// Strings appended near every kind of record end read back whole, no record holds more than
// the format allows, and neither a UTF-16 unit nor a surrogate pair is split.
TEST(Sst, AppendedStringsFollowTheContinueRules) {
  struct Case {
    std::size_t fill;  // bytes already in the last record
    std::u16string text;
  };
  const std::u16string wide(5000, u'漢');
  std::u16string pairs;
  for (int i = 0; i < 3000; ++i) pairs += u"\U00020000";
  const Case cases[] = {
      {8224 - 3, u"ab"},    // no room for the header: a new record
      {8224 - 4, u"ab"},    // header and first character fit, the rest goes on
      {8224 - 4, u"漢字"},  // a wide first character does not fit
      {8224 - 5, u"漢字"},  // it does; the second one continues after an option byte
      {8224 - 6, u"漢字"},
      {100, wide},  // several continuations
      {8224, u"x"},
      {8224 - 5, u"\U00020000z"},   // a pair for a first character does not fit beside the header
      {8224 - 7, u"\U00020000z"},   // it does
      {8224 - 7, u"a\U00020000z"},  // its high half would end the record: the pair goes on together
      {102, pairs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    // One string "a", then a filler string that brings the record to `fill` bytes; the
    // counts already take the string to come.
    std::vector<std::string> parts{Counts(3, 3) + std::string("\x01\x00\x00"
                                                              "a",
                                                              4)};
    const std::size_t fillerChars = c.fill - parts[0].size() - 3;
    Append16(parts[0], static_cast<std::uint16_t>(fillerChars));
    parts[0].push_back('\0');
    parts[0].append(fillerChars, 'f');
    ASSERT_EQ(parts[0].size(), c.fill);
    const SstPosition at = AppendSstString(parts, c.text);
    for (const std::string& part : parts) {
      EXPECT_LE(part.size(), kMaxRecordData);
      const auto last = static_cast<char16_t>(part.size() >= 2 ? Le16(part, part.size() - 2) : 0);
      EXPECT_FALSE(last >= 0xD800 && last < 0xDC00 && &part != &parts.back()) << "a pair split";
    }
    const auto sst = ParseSst(Views(parts));
    ASSERT_TRUE(sst);
    EXPECT_EQ(SharedString(*sst, 2), c.text);
    EXPECT_EQ(sst->positions.back().part, at.part);
    EXPECT_EQ(sst->positions.back().offset, at.offset);
    EXPECT_FALSE(sst->trailingBytes);
    EXPECT_LE(at.offset + 3 + (c.text[0] > 0xFF ? 2 : 1), parts[at.part].size());
  }
}

}  // namespace
}  // namespace tessaly::workbook::xls

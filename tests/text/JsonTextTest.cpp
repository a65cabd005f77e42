// The JSON texts of tessaly-cli: paths that are not UTF-8 keep their bytes.

#include <gtest/gtest.h>

#include "text/Base64.h"
#include "text/JsonText.h"

namespace tessaly::text {
namespace {

// The last row reaches the end of the alphabet: FF FE splits into the six-bit values 63, 63 and
// 56, written `//4`, and one `=` fills the group of four.
TEST(Base64Test, TheVectorsOfRfc4648) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [bytes, encoded] : cases) {
    EXPECT_EQ(Base64(bytes), encoded) << bytes;
    EXPECT_EQ(Base64Decode(encoded), std::string(bytes)) << encoded;
  }
}

TEST(Base64Test, TextThatIsNotBase64DecodesToNothing) {
  for (const char* text : {"Zg", "Zg=", "Zm9v!A==", "=Zg=", "Zg==Zg=="})
    EXPECT_FALSE(Base64Decode(text)) << text;
  // The explicit length keeps the leading NUL and also takes in the literal's terminating one, so
  // zero bytes at both ends must survive.
  const std::string bytes("\0\xff\x80 tab\t", 9);
  EXPECT_EQ(Base64Decode(Base64(bytes)), bytes);
}

// The FF FE and FF FD rows give the same `path`, as each ill-formed byte becomes one U+FFFD; only
// `pathBytes` tells them apart.
TEST(JsonPathMembersTest, OnlyAPathThatIsNotUtf8CarriesItsBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"报表/一月.xls", R"("path": "报表/一月.xls")"},
      {"\xff\xfe.xls", R"("path": "\ufffd\ufffd.xls", "pathBytes": "//4ueGxz")"},
      {"\xff\xfd.xls", R"("path": "\ufffd\ufffd.xls", "pathBytes": "//0ueGxz")"},
      // A character cut short and an overlong form are not UTF-8 either.
      {"\xe4\xb8.xls", R"("path": "\ufffd\ufffd.xls", "pathBytes": "5LgueGxz")"},
      {"\xc0\xaf", R"("path": "\ufffd\ufffd", "pathBytes": "wK8=")"},
  };
  for (const auto& [path, members] : cases) EXPECT_EQ(JsonPathMembers(path), members) << path;
}

}  // namespace
}  // namespace tessaly::text

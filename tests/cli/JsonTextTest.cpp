// The JSON texts of tessaly-cli: paths that are not UTF-8 keep their bytes.

#include <gtest/gtest.h>

#include "app/cli/Base64.h"
#include "app/cli/JsonText.h"

namespace tessaly::cli {
namespace {

TEST(Base64Test, TheVectorsOfRfc4648) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(Base64(bytes), encoded) << bytes;
}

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
}  // namespace tessaly::cli

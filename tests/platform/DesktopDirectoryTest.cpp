// The desktop folder: the user-dirs file's entry, else Desktop in the home folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/DesktopDirectory.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

// An empty result means the text gives no usable entry: commented out, relative, unclosed, or
// $HOME running on into a longer name, as in $HOMEX. Otherwise $HOME becomes the home passed in, a
// trailing slash is dropped, \" becomes a plain quote, and the last of two entries wins.
TEST(DesktopDirectoryTest, ReadsTheUserDirsFile) {
  const std::string home = "/home/u";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
      {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
       "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
       "/home/u/桌面"},
      {"  XDG_DESKTOP_DIR=\"/srv/desk/\"", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\"\"\n", "/home/u/my \"desk\""},
      {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
      {"XDG_DESKTOP_DIR=\"Desktop\"\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", "/home/u/b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::DesktopDirectoryFromUserDirs(c.text, home), c.expected) << c.text;
}

// The steps build on each other in one home folder, so their order matters: the first check needs
// it to have no user-dirs file yet.
TEST(DesktopDirectoryTest, FallsBackToDesktopInHome) {
  TempDir home;
  HomeOverride override(home.Path());
  EXPECT_EQ(platform::DesktopDirectory(), home / "Desktop");
  WriteBytes(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  EXPECT_EQ(platform::DesktopDirectory(), home / "桌面");
  // The file under .config stays in place, so the last check shows that the one in XDG_CONFIG_HOME
  // takes precedence.
  WriteBytes(home / "other/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  ::setenv("XDG_CONFIG_HOME", (home / "other").c_str(), 1);
  EXPECT_EQ(platform::DesktopDirectory(), home / "Schreibtisch");
}

}  // namespace
}  // namespace tessaly::testing

#include "host/import/mobaxterm.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

TEST(MobaXterm, ReadsSessionLinesOfBookmarksSections) {
  const std::string text =
      "[Misc]\r\n"
      "look=#109#0%settings.example%22%u\r\n"
      "[Bookmarks]\r\n"
      "SubRep=\r\n"
      "top=#109#0%top.example%%admin\r\n"
      "[Bookmarks_3]\r\n"
      "SubRep=Prod\\East\r\n"
      "web = #109#0%web.example%2222%deploy%%-1\r\n"
      "spaced=#109#0% spaced.example %22\r\n"
      "blank=#109#0% %22\r\n"
      "sw=#98#1%switch.example%%ignored\r\n"
      "=#109#0%noname.example%22\r\n"
      "rdp=#91#4%desk.example%3389\r\n"
      "badicon=#x#0%a.example\r\n"
      "onehash=#109\r\n"
      "nohost=#109#0%\r\n"
      "[Bookmarks_4]\r\n"
      "later=#109#0%later.example%+2200\r\n"
      "[bookmarks_]\r\n"
      "short=#109#0%short.example\r\n";
  std::vector<std::string> got;
  for (const auto& c : read_mobaxterm(text, "/nowhere/.ssh"))
    got.push_back(c.name + " " + std::to_string(int(c.protocol)) + " " + c.address + " " + std::to_string(c.port) +
                  " " + c.user + " {" + c.group_path + "}");
  const std::vector<std::string> want = {
      "top 0 top.example 22 admin {}",
      "web 0 web.example 2222 deploy {Prod/East}",
      "spaced 0 spaced.example 22  {Prod/East}",
      "sw 1 switch.example 23  {Prod/East}",
      "noname.example 0 noname.example 22  {Prod/East}",
      "later 0 later.example 2200  {}",
      "short 0 short.example 22  {}",
  };
  EXPECT_EQ(got, want);
}

TEST(MobaXterm, TakesAKeyFileOnTheCurrentDrive) {
  testsupport::TempDir dir;
  // On this system "C:" is just a folder name: the placeholder makes a relative path.
  const auto key = dir.write("C:/keys/id_work", "k");
  std::string fields = "0%h.example%22%u";
  for (int i = 4; i < 14; ++i) fields += "%";
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto found = read_mobaxterm("[Bookmarks]\nk=#109#" + fields +
                                        "%_CurrentDrive_:/keys/id_work\n"
                                        "m=#109#" +
                                        fields + "%_CurrentDrive_:/keys/missing\n",
                                    dir.path() / ".ssh");
  std::filesystem::current_path(cwd);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].identity_file, std::filesystem::path("C:/keys/id_work"));
  EXPECT_FALSE(found[1].identity_file);
}

}  // namespace
}  // namespace korvane::host

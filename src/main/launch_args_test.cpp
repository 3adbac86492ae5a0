#include "main/launch_args.h"

#include <gtest/gtest.h>

#include "app/startup/launch_passwords.h"

namespace korvane::app_main {
namespace {

TEST(CollectLaunchArgs, DropsOnlyTheLauncherSerial) {
  const char* argv[] = {"/usr/bin/korvane", "-psn_0_12345", "-psn_",     "-psn",
                        "-PSN_1",           "--psn_1",      "ssh://srv", "-psn_x"};
  EXPECT_EQ(collect_launch_args(8, argv).list, (std::vector<std::string>{"-psn", "-PSN_1", "--psn_1", "ssh://srv"}));
  const char* only_program[] = {"korvane"};
  EXPECT_TRUE(collect_launch_args(1, only_program).list.empty());
}

TEST(LaunchPasswords, BlankingRewritesTheArgumentsInPlaceAfterTheyWereCollected) {
  // One block, as the kernel lays out a process's arguments.
  char block[] = "korvane\0-newtab\0ssh://u:secret@h:22/x\0PasswordPlain=pw\0";
  char* argv[] = {block, block + 8, block + 16, block + 38};
  const auto args = collect_launch_args(4, argv);
  startup::blank_launch_passwords(4, argv);
  EXPECT_EQ(args.list, (std::vector<std::string>{"-newtab", "ssh://u:secret@h:22/x", "PasswordPlain=pw"}));
  EXPECT_EQ(std::string(block, sizeof block - 1),
            std::string("korvane\0-newtab\0ssh://u@h:22/x\0\0\0\0\0\0\0\0PasswordPlain=\0\0\0", 55));
}

}  // namespace
}  // namespace korvane::app_main

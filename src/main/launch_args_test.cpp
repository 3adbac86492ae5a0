#include "main/launch_args.h"

#include <gtest/gtest.h>

namespace korvane::app_main {
namespace {

TEST(CollectLaunchArgs, DropsOnlyTheLauncherSerial) {
  const char* argv[] = {"/usr/bin/korvane", "-psn_0_12345", "-psn_", "-psn", "-PSN_1", "--psn_1", "ssh://srv", "-psn_x"};
  EXPECT_EQ(collect_launch_args(8, argv),
            (std::vector<std::string>{"-psn", "-PSN_1", "--psn_1", "ssh://srv"}));
  const char* only_program[] = {"korvane"};
  EXPECT_TRUE(collect_launch_args(1, only_program).empty());
}

}  // namespace
}  // namespace korvane::app_main

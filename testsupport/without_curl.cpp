/*
 * Reruns the current test in a child process whose environment carries a mark and a changed
 * library path; the mark tells the child to do the checks instead of starting another run.
 */
#include "testsupport/without_curl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/process.h"

namespace korvane::testsupport {

namespace {

constexpr const char* kMark = "KORVANE_TEST_WITHOUT_CURL";

}  // namespace

bool without_curl() {
  const char* mark = std::getenv(kMark);
  return mark != nullptr && std::string(mark) == "1";
}

void expect_passes_without_curl() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  ASSERT_NE(test, nullptr);
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string path = KORVANE_CURL_STAND_IN_DIR;
  if (const char* before = std::getenv("LD_LIBRARY_PATH"); before != nullptr && *before != '\0')
    path += std::string(":") + before;
  const RunResult again = run({std::filesystem::read_symlink("/proc/self/exe").string(), filter},
                              std::chrono::seconds(60), {std::string(kMark) + "=1", "LD_LIBRARY_PATH=" + path});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  // Exit code 0 is not enough: a filter that matches nothing also gives it.
  EXPECT_NE(again.output.find("[  PASSED  ] 1 test"), std::string::npos) << again.output;
}

}  // namespace korvane::testsupport

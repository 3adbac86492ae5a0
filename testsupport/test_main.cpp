#include <gtest/gtest.h>

#include "base/executor.h"
#include "testsupport/hang_report.h"
#include "testsupport/test_selection.h"

// The main() of tests without a window (see test_selection.h for --korvane_sources).
int main(int argc, char** argv) {
  korvane::testsupport::start_hang_report();
  // The process's workers stop once the tests have run, not in the exit's static teardown.
  korvane::base::ProcessExecutors executors;
  const auto sources = korvane::testsupport::take_source_selection(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  if (!korvane::testsupport::apply_source_selection(sources)) return 1;
  return RUN_ALL_TESTS();
}

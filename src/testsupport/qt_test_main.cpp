#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

// Every ui test binary runs on the offscreen platform with a data folder of its own.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  korvane::testsupport::TempDir data_dir("korvane-ui-data");
  korvane::testsupport::ScopedEnv env("KORVANE_DATA_DIR", data_dir.path().string());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

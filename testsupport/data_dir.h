#pragma once

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// A temporary data folder, named by KORVANE_DATA_DIR for the object's lifetime.
class ScopedDataDir {
 public:
  ScopedDataDir() : env_("KORVANE_DATA_DIR", dir_.path().string()) {}
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_{"korvane-data"};
  ScopedEnv env_;
};

}  // namespace korvane::testsupport

/*
 * Keeps the build constants in one record, created on the first call, and formats a short label
 * from a given record.
 */
#include "build_info/build_info.h"

#include "build_info/build_constants.h"

namespace korvane {

const BuildInfo& build_info() {
  static const BuildInfo info{KORVANE_BUILD_VERSION, KORVANE_BUILD_COMMIT, KORVANE_BUILD_DATE};
  return info;
}

std::string build_label(const BuildInfo& info) {
  std::string label(info.commit.substr(0, 7));
  label += " · ";
  label += info.date;
  return label;
}

}  // namespace korvane

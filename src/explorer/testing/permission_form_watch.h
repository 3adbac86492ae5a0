#pragma once

// The permission bits that differ between the chosen items: a test checks what the form
// found before the user touched a bit.

#include <cstdint>

#include "explorer/permission_form.h"

namespace korvane::explorer {

struct PermissionFormWatch {
  static std::uint32_t mixed(const PermissionForm& form) { return form.mixed_; }
};

namespace testing {

inline std::uint32_t mixed(const PermissionForm& form) {
  return PermissionFormWatch::mixed(form);
}

}  // namespace testing
}  // namespace korvane::explorer

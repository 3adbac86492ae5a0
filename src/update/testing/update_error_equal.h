#pragma once

// Two update errors compared field by field: a test checks the error an operation failed
// with. The program itself never compares two.

#include "update/update_error.h"

namespace korvane::update {

inline bool operator==(const UpdateError& a, const UpdateError& b) {
  return a.kind == b.kind && a.reason == b.reason && a.status == b.status;
}

}  // namespace korvane::update

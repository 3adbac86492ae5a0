#pragma once

// The error a password form shows: a test checks what a wrong password says.

#include <optional>
#include <string>

#include "workspace/lock/password_form.h"

namespace korvane::workspace {

struct PasswordFormWatch {
  static const std::optional<std::string>& error(const PasswordForm& form) { return form.error_; }
};

namespace testing {

inline const std::optional<std::string>& error(const PasswordForm& form) {
  return PasswordFormWatch::error(form);
}

}  // namespace testing
}  // namespace korvane::workspace

#pragma once

// The text a copy button put on the clipboard: a test checks what a click copied.

#include <string>

#include "kubernetes/copy_menu.h"

namespace korvane::kubernetes {

struct CopyTextButtonWatch {
  static const std::string& copied_text(const CopyTextButton& button) { return button.text_; }
};

namespace testing {

inline const std::string& copied_text(const CopyTextButton& button) {
  return CopyTextButtonWatch::copied_text(button);
}

}  // namespace testing
}  // namespace korvane::kubernetes

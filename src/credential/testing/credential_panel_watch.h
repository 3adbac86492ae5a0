#pragma once

// The credential a credential panel has selected: a test checks what a click chose.

#include <optional>

#include "credential/credential_panel.h"

namespace korvane::credential {

struct CredentialPanelWatch {
  static std::optional<hosts::Id> selected(const CredentialPanel& panel) { return panel.selected_; }
};

namespace testing {

inline std::optional<hosts::Id> selected(const CredentialPanel& panel) {
  return CredentialPanelWatch::selected(panel);
}

}  // namespace testing
}  // namespace korvane::credential

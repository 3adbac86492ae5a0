#pragma once

// The terminals a compose pane sends to, and its history: a test checks what a change of tab
// aimed it at, and starts from a history of its own to walk it with the keys.

#include "workspace/chrome/compose_pane.h"

namespace korvane::workspace {

struct ComposePaneWatch {
  static const ComposePaneTarget& target(const ComposePane& pane) { return pane.target_; }
  static ComposeHistory& history(ComposePane& pane) { return pane.history_; }
};

namespace testing {

inline const ComposePaneTarget& target(const ComposePane& pane) {
  return ComposePaneWatch::target(pane);
}

inline ComposeHistory& history_of(ComposePane& pane) {
  return ComposePaneWatch::history(pane);
}

}  // namespace testing
}  // namespace korvane::workspace

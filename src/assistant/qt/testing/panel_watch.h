#pragma once

// An assistant panel's backend, its composer and whether a step is armed: a test drives the
// panel as a user does and waits for a step.

#include "assistant/qt/panel.h"

namespace korvane::assistant::qt {

struct AssistantPanelWatch {
  static PanelBackend& backend(AssistantPanel& panel) { return panel.backend_; }
  static bool step_armed(const AssistantPanel& panel) { return panel.step_.isActive(); }
  static shared::TextArea* composer(const AssistantPanel& panel) { return panel.input_; }
};

}  // namespace korvane::assistant::qt

// Beside the assistant's other test helpers, so that a test of the panel reaches both by one name.
namespace korvane::assistant::testing {

inline qt::PanelBackend& backend(qt::AssistantPanel& panel) {
  return qt::AssistantPanelWatch::backend(panel);
}

inline bool step_armed(const qt::AssistantPanel& panel) {
  return qt::AssistantPanelWatch::step_armed(panel);
}

inline shared::TextArea* composer(const qt::AssistantPanel& panel) {
  return qt::AssistantPanelWatch::composer(panel);
}

}  // namespace korvane::assistant::testing

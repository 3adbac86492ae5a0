#pragma once

// What a GPU panel reads now and for which terminal, and which process its menu is open on: a
// test checks a reading's outcome and the menu it opened.

#include <cstdint>
#include <optional>

#include "gpu/gpu_panel.h"

namespace korvane::gpu {

struct GpuPanelWatch {
  static const std::optional<tool_panel::PanelTarget>& target(const GpuPanel& panel) { return panel.target_; }
  static bool reading(const GpuPanel& panel) { return panel.reading_; }
  static std::optional<std::uint32_t> process_menu_target(const GpuPanel& panel) { return panel.menu_target_; }
};

namespace testing {

inline const std::optional<tool_panel::PanelTarget>& target(const GpuPanel& panel) {
  return GpuPanelWatch::target(panel);
}

inline bool reading(const GpuPanel& panel) {
  return GpuPanelWatch::reading(panel);
}

inline std::optional<std::uint32_t> process_menu_target(const GpuPanel& panel) {
  return GpuPanelWatch::process_menu_target(panel);
}

}  // namespace testing
}  // namespace korvane::gpu

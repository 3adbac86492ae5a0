#pragma once

#include <cstdint>

namespace korvane::settings {

// The tools of the right-hand sidebar, in their fixed order (the value 2 is files). The
// settings store them by name, never by number.
enum class SidebarTool : std::uint8_t {
  Snippets,
  History,
  Files,
  Assistant,
  Tmux,
  Docker,
  Kubernetes,
  Services,
  Processes,
  Connections,
  Monitor,
  Gpu,
  Projects,
};
inline constexpr int kSidebarToolCount = 13;

}  // namespace korvane::settings

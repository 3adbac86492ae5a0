#pragma once

#include <optional>
#include <string>

class QWidget;

namespace korvane::startup {

// What the platform tells about the adapter that draws a window.
struct GpuDescription {
  std::string vendor;
  std::string renderer;
  bool software_emulated = false;
};

// A software adapter is flagged as such, or names Microsoft's PCI vendor id at the end
// of its vendor text.
bool is_software_adapter(const GpuDescription& gpu);

// Sets the kit's software-rendering flag from the window's adapter (read_gpu_description).
void detect_software_rendering(QWidget* window);
void detect_software_rendering(QWidget* window, const std::optional<GpuDescription>& gpu);

}  // namespace korvane::startup

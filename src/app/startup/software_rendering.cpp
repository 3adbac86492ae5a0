#include "app/startup/software_rendering.h"

#include "app/startup/gpu_description.h"
#include "shared/rendering.h"

namespace korvane::startup {

bool is_software_adapter(const GpuDescription& gpu) {
  return gpu.software_emulated || gpu.vendor.ends_with("(ID: 0x1414)");
}

void detect_software_rendering(QWidget* window) {
  detect_software_rendering(window, read_gpu_description());
}

void detect_software_rendering(QWidget*, const std::optional<GpuDescription>& gpu) {
  shared::set_software_rendering(gpu && is_software_adapter(*gpu));
}

}  // namespace korvane::startup

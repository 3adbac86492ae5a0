#include "app/startup/software_rendering.h"

#include <atomic>

#include "i18n/i18n.h"

namespace korvane::startup {
namespace {

std::atomic<bool> g_software_rendering = false;

}  // namespace

bool software_rendering() {
  return g_software_rendering.load(std::memory_order_relaxed);
}

bool is_software_adapter(const GpuDescription& gpu) {
  return gpu.software_emulated || gpu.vendor.ends_with("(ID: 0x1414)");
}

void detect_software_rendering(QWidget*, std::optional<GpuDescription> gpu) {
  g_software_rendering.store(gpu && is_software_adapter(*gpu), std::memory_order_relaxed);
}

QString database_unavailable_text(std::string_view error_text) {
  return i18n::localize("app.database_unavailable", {{"error", error_text}});
}

}  // namespace korvane::startup

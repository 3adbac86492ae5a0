#pragma once

#include <QString>
#include <optional>
#include <string_view>

class QWidget;

namespace korvane::startup {

// What the platform tells about the adapter that draws a window.
struct GpuDescription {
  std::string_view vendor;
  bool software_emulated = false;
};

// True when the main window draws through a software renderer; views read it to
// lighten their drawing. False until detect_software_rendering has run.
bool software_rendering();

// A software adapter is flagged as such, or names Microsoft's PCI vendor id at the end
// of its vendor text.
bool is_software_adapter(const GpuDescription& gpu);

// Sets the flag from the window's adapter. Qt Widgets paint with the raster engine and
// report no adapter, so the flag stays false there.
void detect_software_rendering(QWidget* window, std::optional<GpuDescription> gpu = std::nullopt);

// The notice when the hosts database cannot be opened, with the error's text.
QString database_unavailable_text(std::string_view error_text);

}  // namespace korvane::startup

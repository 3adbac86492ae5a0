#pragma once

#include <optional>

#include "app/startup/software_rendering.h"

struct xcb_connection_t;

namespace korvane::startup {

// Qt Widgets always paint with the raster engine, so what tells whether this desktop draws in
// software is its display server: an X server offering no direct rendering (neither DRI3 nor
// DRI2, as Xvfb and most VNC and RDP servers) leaves every OpenGL client to a software
// rasteriser. Asking costs one round trip, where opening a GL context to read its renderer loads
// the whole driver (about 40 MB and 100 ms). None off X11.
std::optional<GpuDescription> read_gpu_description();
std::optional<GpuDescription> describe_x_display(xcb_connection_t* connection);

}  // namespace korvane::startup

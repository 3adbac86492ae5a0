#include "app/startup/gpu_description.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace korvane::startup {
namespace {

bool has_extension(xcb_connection_t* connection, std::string_view name) {
  const auto cookie = xcb_query_extension(connection, name.size(), name.data());
  std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
      xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
  return reply && reply->present;
}

}  // namespace

std::optional<GpuDescription> describe_x_display(xcb_connection_t* connection) {
  if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  GpuDescription gpu;
  gpu.vendor.assign(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup));
  gpu.software_emulated = !has_extension(connection, "DRI3") && !has_extension(connection, "DRI2");
  return gpu;
}

std::optional<GpuDescription> read_gpu_description() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return std::nullopt;
  return describe_x_display(x11->connection());
}

}  // namespace korvane::startup

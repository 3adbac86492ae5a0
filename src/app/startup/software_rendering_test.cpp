/*
 * Checks how adapters are classed as software renderers, through hand-made descriptions and
 * through a real X server. The first test also follows the effect on the application: detecting a
 * software adapter sets a shared flag and menu animation is expected to be off, and a later
 * detection clears the flag again.
 */
#include "app/startup/software_rendering.h"

#include "app/startup/gpu_description.h"
#include "app/system_hotkey/testing/x11_test_server.h"
#include "shared/rendering.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <utility>

namespace korvane::startup {
namespace {

TEST(SoftwareRendering, VendorIdOnlyAtTheEnd) {
  EXPECT_TRUE(is_software_adapter({"Microsoft (ID: 0x1414)", "", false}));
  EXPECT_TRUE(is_software_adapter({"Some GPU", "", true}));
  // The same id ahead of other text does not count; it has to close the string.
  EXPECT_FALSE(is_software_adapter({"(ID: 0x1414) Basic", "", false}));
  EXPECT_FALSE(is_software_adapter({"NVIDIA (ID: 0x10de)", "", false}));

  QWidget window;
  detect_software_rendering(&window, GpuDescription{"x (ID: 0x1414)", "", false});
  EXPECT_TRUE(shared::software_rendering());
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
  detect_software_rendering(&window);  // the offscreen platform reports no adapter
  EXPECT_FALSE(shared::software_rendering());
}

// Xvfb offers no direct rendering, as VNC and RDP servers do not: a software desktop.
TEST(SoftwareRendering, AnXServerWithoutDirectRenderingIsSoftware) {
  app::hotkey::x11_test::Xvfb server;
  ASSERT_TRUE(server.running());
  xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
  const auto gpu = describe_x_display(connection);
  // Disconnecting before the assertions keeps a failed one from leaking the connection.
  xcb_disconnect(connection);
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(gpu->software_emulated);
  EXPECT_FALSE(gpu->vendor.empty());
  EXPECT_FALSE(describe_x_display(nullptr));
}

}  // namespace
}  // namespace korvane::startup

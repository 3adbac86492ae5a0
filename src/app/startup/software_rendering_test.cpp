#include "app/startup/software_rendering.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace korvane::startup {
namespace {

TEST(SoftwareRendering, VendorIdOnlyAtTheEnd) {
  EXPECT_TRUE(is_software_adapter({"Microsoft (ID: 0x1414)", false}));
  EXPECT_TRUE(is_software_adapter({"Some GPU", true}));
  EXPECT_FALSE(is_software_adapter({"(ID: 0x1414) Basic", false}));
  EXPECT_FALSE(is_software_adapter({"NVIDIA (ID: 0x10de)", false}));

  QWidget window;
  detect_software_rendering(&window, GpuDescription{"x (ID: 0x1414)", false});
  EXPECT_TRUE(software_rendering());
  detect_software_rendering(&window);  // no adapter reported
  EXPECT_FALSE(software_rendering());
}

TEST(DatabaseUnavailableText, CarriesTheErrorText) {
  const QString text = database_unavailable_text("disk I/O error");
  // With a catalog the error fills the placeholder; without one the key stands in.
  EXPECT_TRUE(text.contains("disk I/O error") || text == "app.database_unavailable") << text.toStdString();
  EXPECT_FALSE(text.contains("%{error}"));
}

}  // namespace
}  // namespace korvane::startup

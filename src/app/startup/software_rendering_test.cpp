#include "app/startup/software_rendering.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "i18n/i18n.h"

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
  i18n::set_locale("en");
  EXPECT_EQ(database_unavailable_text("disk I/O error").toStdString(),
            "Couldn\u2019t open the local database, so changes last only until Korvane quits: disk I/O error");
}

}  // namespace
}  // namespace korvane::startup

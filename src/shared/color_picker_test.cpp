#include "shared/color_picker.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QString>
#include <string>
#include <string_view>

#include "i18n/i18n.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// A screen reader names each slider of the popover by its channel, in the user's words.
TEST(ColorPicker, SlidersAreNamedByTheirChannel) {
  i18n::set_locale("en");
  ColorPicker picker("tag-color", QStringLiteral("Colour"));
  picker.click();  // opens the popover, which builds the sliders
  struct Case {
    std::string_view id;
    std::string_view name;
  };
  const Case cases[] = {
      {"tag-color-hue", "Hue"}, {"tag-color-saturation", "Saturation"}, {"tag-color-lightness", "Lightness"}};
  for (const auto& c : cases) {
    const auto* slider = ui::find_element<QSlider>(&picker, c.id);
    ASSERT_NE(slider, nullptr) << c.id;
    EXPECT_EQ(slider->accessibleName().toStdString(), c.name) << c.id;
  }
}

}  // namespace
}  // namespace korvane::shared

#pragma once

// The kit's colour picker: a swatch button that opens a popover with the featured colours
// and hue, saturation and lightness sliders. It holds the colour as HSLA so that a slider
// moves only its own channel; values set by the program tell no handler.

#include <QToolButton>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/kit_color.h"

namespace korvane::shared {

class Popover;
class Slider;

// The colours offered first, in their order (0xRRGGBB).
extern const std::array<std::uint32_t, 10> kFeaturedColors;

class ColorPicker : public QToolButton {
 public:
  ColorPicker(std::string_view element_id, const QString& label, QWidget* parent = nullptr);

  void set_value(const shared::Hsla& value);
  // Every change by the user: a featured colour or a slider step.
  void on_change(std::function<void(const shared::Hsla&)> handler);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend struct ColorPickerWatch;  // the tests' look at its colour (testing/)
  void open_popover();
  void pick(const shared::Hsla& value);
  void show_in_sliders();

  std::string id_;
  shared::Hsla value_;
  std::function<void(const shared::Hsla&)> on_change_;
  Popover* popover_ = nullptr;
  std::array<QWidget*, 10> featured_{};
  std::array<Slider*, 3> sliders_{};
};

}  // namespace korvane::shared

#pragma once

// The colour a colour picker holds: a test checks what a pick stored.

#include "shared/color_picker.h"

namespace korvane::shared {

struct ColorPickerWatch {
  static const shared::Hsla& value(const ColorPicker& picker) { return picker.value_; }
};

namespace testing {

inline const shared::Hsla& value(const ColorPicker& picker) {
  return ColorPickerWatch::value(picker);
}

}  // namespace testing
}  // namespace korvane::shared

/*
 * Mixes two theme colours into one opaque row background, then widens the lightness step in a
 * light theme.
 */
#include "tool_panel/row_highlight.h"

#include <algorithm>

#include "shared/kit_style.h"

namespace korvane::tool_panel {

QColor row_highlight_color() {
  const auto& style = shared::kit_style();
  const QColor a = style.color("sidebar.background", style.color("background", Qt::white));
  QColor b = style.color("list.active.background", QColor(0, 0, 0, 20));
  if (style.dark) b.setAlphaF(std::min(1.0, double(b.alphaF()) * 2));
  auto over = [](const QColor& base, const QColor& top) {
    const double t = top.alphaF();
    return QColor::fromRgbF(top.redF() * t + base.redF() * (1 - t), top.greenF() * t + base.greenF() * (1 - t),
                            top.blueF() * t + base.blueF() * (1 - t), 1.0);
  };
  QColor mixed = over(a, b);
  if (!style.dark) {
    // With the fallback colours, black at alpha 20/255 over white mixes to a lightness of about
    // 0.922; tripling the step of 0.078 gives about 0.765. The clamp keeps a strong overlay within
    // the range fromHslF takes.
    const double l = std::clamp(double(a.lightnessF()) + double(mixed.lightnessF() - a.lightnessF()) * 3, 0.0, 1.0);
    mixed = QColor::fromHslF(mixed.hslHueF(), mixed.hslSaturationF(), l, 1.0);
  }
  return mixed;
}

}  // namespace korvane::tool_panel

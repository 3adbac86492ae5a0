/*
 * Works out the terminal's font and cell size from the settings, with the cell's width and height
 * on whole device pixels so that cell edges stay sharp.
 */
#include "terminal/qt/font.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace korvane::terminal {

// At scale 1.25, 8.4 is 10.5 device pixels, which goes down to 10 and comes back as 8.0. The scale
// must not be zero.
double snap_to_device(double v, double scale) {
  const double device = v * scale;
  const double magnitude = std::ceil(std::abs(device) - 0.5);
  return std::copysign(magnitude, device) / scale;
}

TerminalFontMetrics measure_terminal_font(const settings::ActiveTerminalFont& setting,
                                          const std::string& kit_mono_family, double scale) {
  TerminalFontMetrics m;
  m.size = setting.size;
  std::string family = setting.family.value_or(kit_mono_family);
  if (family.empty()) family = "monospace";
  m.font = QFont(QString::fromStdString(family));
  m.font.setStyleHint(QFont::Monospace, QFont::PreferQuality);
  m.font.setFixedPitch(true);
  // Qt takes only whole pixel sizes above zero; the line height below still uses the unrounded
  // size.
  m.font.setPixelSize(std::max(1, int(std::lround(setting.size))));
  m.font.setKerning(false);
  QFontMetricsF fm(m.font);
  m.cell_width = std::max(1.0, snap_to_device(fm.horizontalAdvance(QStringLiteral("M")), scale));
  m.line_height = std::max(1.0, snap_to_device(double(setting.size) * double(setting.line_height), scale));
  // The glyphs sit in the middle of the line's extra room.
  m.ascent = std::round((m.line_height - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
  return m;
}

}  // namespace korvane::terminal

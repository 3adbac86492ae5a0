#pragma once

// The terminal font and its cell: the family from the settings (else the kit's monospace
// family), the cell width from "M" and the line height from the size and factor, both
// snapped to whole device pixels with halves toward zero.

#include <QFont>

#include "settings/app_values.h"

namespace korvane::terminal {

// v snapped to whole device pixels at `scale`, halves toward zero.
double snap_to_device(double v, double scale);

struct TerminalFontMetrics {
  QFont font;
  double size = 13;         // pixels
  double cell_width = 8;    // logical pixels
  double line_height = 20;  // logical pixels
  double ascent = 14;       // baseline below a row's top
};

TerminalFontMetrics measure_terminal_font(const settings::ActiveTerminalFont& setting,
                                          const std::string& kit_mono_family, double scale);

}  // namespace korvane::terminal

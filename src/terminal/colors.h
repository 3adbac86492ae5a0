#pragma once

#include <string>

#include "vt/color.h"

namespace korvane::terminal {

// Appends a cell colour as SGR parameters, each after a semicolon: 30-37 / 90-97 (40-47 /
// 100-107 for the background), 38;5;i, 38;2;r;g;b; nothing for the default colours.
void push_sgr_color(std::string& out, vt::Color color, bool background);

}  // namespace korvane::terminal

/*
 * Picks SGR numbers by the colour's kind and appends them to the caller's string, so a foreground
 * and a background can share one sequence.
 */
#include "terminal/colors.h"

namespace korvane::terminal {

void push_sgr_color(std::string& out, vt::Color color, bool background) {
  const int base = background ? 40 : 30;
  auto number = [&](int n) {
    out.push_back(';');
    out += std::to_string(n);
  };
  switch (color.kind()) {
    case vt::Color::Kind::Named: {
      // Bright colours sit 60 higher: 15 gives 30 + 60 + 7 = 97. Dim ones fall back to their plain
      // number, and other names add nothing.
      int n = color.index();
      if (n < 8) {
        number(base + n);
      } else if (n < 16) {
        number(base + 60 + (n - 8));
      } else if (n >= vt::named::kDimBlack && n < vt::named::kDimBlack + 8) {
        number(base + (n - vt::named::kDimBlack));
      }
      break;
    }
    case vt::Color::Kind::Indexed:
      number(base + 8);
      number(5);
      number(color.index());
      break;
    case vt::Color::Kind::Rgb: {
      vt::Rgb c = color.as_rgb();
      number(base + 8);
      number(2);
      number(c.r);
      number(c.g);
      number(c.b);
      break;
    }
  }
}

}  // namespace korvane::terminal

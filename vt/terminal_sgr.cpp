// Select graphic rendition, with the colon forms of colours and underline styles.
#include "vt/terminal.h"

namespace korvane::vt {
namespace {

// Reads a colour after 38/48/58. `group` is the index of the 38 group; returns the groups used
// beyond it (semicolon form) and sets `out` when the colour is valid.
size_t read_color(const Params& p, size_t group, std::optional<Color>& out) {
  auto g = p.group(group);
  if (g.size() > 1) {
    // Colon form: 38:5:n, 38:2:r:g:b or 38:2:colourspace:r:g:b.
    if (g[1] == 5 && g.size() >= 3) {
      out = Color::indexed(uint8_t(std::min<uint16_t>(g[2], 255)));
    } else if (g[1] == 2 && g.size() >= 5) {
      // With six values or more, g[2] is the colour space and is skipped: in 38:2::10:20:30 red is
      // g[3]. With five, red is g[2].
      size_t o = g.size() >= 6 ? 3 : 2;
      out = Color::rgb(uint8_t(std::min<uint16_t>(g[o], 255)), uint8_t(std::min<uint16_t>(g[o + 1], 255)),
                       uint8_t(std::min<uint16_t>(g[o + 2], 255)));
    }
    // The colon form lies wholly within this group, so the caller has nothing to skip, even when
    // the colour was not valid.
    return 0;
  }
  if (group + 1 >= p.size()) return 0;
  uint16_t kind = p.raw(group + 1);
  if (kind == 5) {
    if (group + 2 >= p.size()) return 1;
    out = Color::indexed(uint8_t(std::min<uint16_t>(p.raw(group + 2), 255)));
    return 2;
  }
  if (kind == 2) {
    // A colour cut short uses up all that is left, so its numbers are not taken for codes. In
    // 38;2;10;20 the result is 4 - 0 - 1 = 3, which ends the caller's loop.
    if (group + 4 >= p.size()) return p.size() - group - 1;
    out = Color::rgb(uint8_t(std::min<uint16_t>(p.raw(group + 2), 255)),
                     uint8_t(std::min<uint16_t>(p.raw(group + 3), 255)),
                     uint8_t(std::min<uint16_t>(p.raw(group + 4), 255)));
    // The kind and three components. In 38;2;1;2;3;1 the caller moves from 0 to 4, and its ++i
    // then reaches the last 1, which sets bold.
    return 4;
  }
  return 1;
}

constexpr uint16_t kUnderlines = flags::kAnyUnderline;

}  // namespace

void Terminal::sgr(const Params& p) {
  // Both references point into the active cursor, so each code takes effect at once and later
  // codes in the same sequence build on it.
  Cell& t = cur().tmpl;
  Color& underline = cur().underline;
  // A sequence without parameters means the same as a single 0.
  if (p.empty()) {
    t.fg = Color::default_fg();
    t.bg = Color::default_bg();
    t.flags &= flags::kProtected;  // protection (DECSCA) is no rendition
    underline = kNoUnderlineColor;
    return;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    auto g = p.group(i);
    uint16_t v = g[0];
    switch (v) {
      case 0:
        t.fg = Color::default_fg();
        t.bg = Color::default_bg();
        t.flags &= flags::kProtected;  // protection (DECSCA) is no rendition
        underline = kNoUnderlineColor;
        break;
      case 1: t.flags |= flags::kBold; break;
      case 2: t.flags |= flags::kDim; break;
      case 3: t.flags |= flags::kItalic; break;
      case 4: {
        // A plain 4 counts as 4:1, a single underline. Unknown styles become a single underline
        // too.
        uint16_t style = g.size() > 1 ? g[1] : 1;
        // The underline styles are separate bits, so the old one must go first, or two would be
        // set together.
        t.flags &= uint16_t(~kUnderlines);
        switch (style) {
          case 0: break;
          case 2: t.flags |= flags::kDoubleUnderline; break;
          case 3: t.flags |= flags::kUndercurl; break;
          case 4: t.flags |= flags::kDottedUnderline; break;
          case 5: t.flags |= flags::kDashedUnderline; break;
          default: t.flags |= flags::kUnderline; break;
        }
        break;
      }
      case 7: t.flags |= flags::kInverse; break;
      case 8: t.flags |= flags::kHidden; break;
      case 9: t.flags |= flags::kStrikeout; break;
      case 21:
        t.flags &= uint16_t(~kUnderlines);
        t.flags |= flags::kDoubleUnderline;
        break;
      // There is one code to end both: after 1;2;22 neither bold nor dim is left.
      case 22: t.flags &= uint16_t(~(flags::kBold | flags::kDim)); break;
      case 23: t.flags &= uint16_t(~flags::kItalic); break;
      case 24: t.flags &= uint16_t(~kUnderlines); break;
      case 27: t.flags &= uint16_t(~flags::kInverse); break;
      case 28: t.flags &= uint16_t(~flags::kHidden); break;
      case 29: t.flags &= uint16_t(~flags::kStrikeout); break;
      case 38:
      case 48:
      case 58: {
        std::optional<Color> color;
        // The skip happens whether or not a colour came out. Without it, the 5 and the index after
        // 38 would be read as codes of their own.
        i += read_color(p, i, color);
        if (color && v == 38) t.fg = *color;
        if (color && v == 48) t.bg = *color;
        if (color && v == 58) underline = *color;
        break;
      }
      case 59: underline = kNoUnderlineColor; break;
      case 39: t.fg = Color::default_fg(); break;
      case 49: t.bg = Color::default_bg(); break;
      default:
        if (v >= 30 && v <= 37) {
          t.fg = Color::named_color(uint16_t(v - 30));
        } else if (v >= 40 && v <= 47) {
          t.bg = Color::named_color(uint16_t(v - 40));
        } else if (v >= 90 && v <= 97) {
          // Bright colours follow the eight normal ones: 95 gives 95 - 90 + 8 = 13. append_color()
          // turns 13 back into 95 for a report.
          t.fg = Color::named_color(uint16_t(v - 90 + 8));
        } else if (v >= 100 && v <= 107) {
          t.bg = Color::named_color(uint16_t(v - 100 + 8));
        }
        break;
    }
  }
}

}  // namespace korvane::vt

/*
 * Turns one character and a cell size into rectangles or an arc. `box_glyph_primitives` picks the
 * builder by code point; lines are looked up as four arms, for which `box_line_offsets` gives the
 * position across the stroke and `box_join_offset` the point near the centre where the arm ends.
 * Edges are rounded to whole pixels, and neighbouring parts use the same rounded value, so they
 * meet without a gap. Nothing is kept between calls.
 */
#include "terminal/box_drawing.h"

#include <array>
#include <cmath>
#include <string_view>

namespace korvane::terminal {
namespace {

// Arms up, right, down, left: l light, h heavy, d double, . none. Empty: not a line.
constexpr std::array<std::string_view, 128> kBoxLines = {
    ".l.l", ".h.h", "l.l.", "h.h.", ".l.l", ".h.h", "l.l.", "h.h.",  // 2500
    ".l.l", ".h.h", "l.l.", "h.h.", ".ll.", ".hl.", ".lh.", ".hh.",  // 2508
    "..ll", "..lh", "..hl", "..hh", "ll..", "lh..", "hl..", "hh..",  // 2510
    "l..l", "l..h", "h..l", "h..h", "lll.", "lhl.", "hll.", "llh.",  // 2518
    "hlh.", "hhl.", "lhh.", "hhh.", "l.ll", "l.lh", "h.ll", "l.hl",  // 2520
    "h.hl", "h.lh", "l.hh", "h.hh", ".lll", ".llh", ".hll", ".hlh",  // 2528
    ".lhl", ".lhh", ".hhl", ".hhh", "ll.l", "ll.h", "lh.l", "lh.h",  // 2530
    "hl.l", "hl.h", "hh.l", "hh.h", "llll", "lllh", "lhll", "lhlh",  // 2538
    "hlll", "llhl", "hlhl", "hllh", "hhll", "llhh", "lhhl", "hhlh",  // 2540
    "lhhh", "hlhh", "hhhl", "hhhh", ".l.l", ".h.h", "l.l.", "h.h.",  // 2548
    ".d.d", "d.d.", ".dl.", ".ld.", ".dd.", "..ld", "..dl", "..dd",  // 2550
    "ld..", "dl..", "dd..", "l..d", "d..l", "d..d", "ldl.", "dld.",  // 2558
    "ddd.", "l.ld", "d.dl", "d.dd", ".dld", ".ldl", ".ddd", "ld.d",  // 2560
    "dl.l", "dd.d", "ldld", "dldl", "dddd", "",     "",     "",      // 2568
    "",     "",     "",     "",     "...l", "l...", ".l..", "..l.",  // 2570
    "...h", "h...", ".h..", "..h.", ".h.l", "l.h.", ".l.h", "h.l.",  // 2578
};

// Upper-left, upper-right, lower-left, lower-right for U+2596..U+259F.
constexpr std::array<std::array<bool, 4>, 10> kQuadrants = {{
    {false, false, true, false},
    {false, false, false, true},
    {true, false, false, false},
    {true, false, true, true},
    {true, false, false, true},
    {true, true, true, false},
    {true, true, false, true},
    {false, true, false, false},
    {false, true, true, false},
    {false, true, true, true},
}};

float round_away(float v) {
  return std::round(v);
}  // std::round takes halves away from zero

LineWeight weight_of(char c) {
  switch (c) {
    case 'l': return LineWeight::Light;
    case 'h': return LineWeight::Heavy;
    case 'd': return LineWeight::Double;
    default: return LineWeight::None;
  }
}

BoxPrimitive rect(float x, float y, float w, float h, float alpha = 1) {
  BoxPrimitive p;
  p.kind = BoxPrimitive::Kind::Rect;
  p.alpha = alpha;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  return p;
}

// Draws each arm by itself, from the cell's edge to the join, so a plain line is two rectangles.
// `code` must have four characters.
std::vector<BoxPrimitive> lines(std::string_view code, float W, float H, float T) {
  const LineWeight up = weight_of(code[0]), right = weight_of(code[1]), down = weight_of(code[2]),
                   left = weight_of(code[3]);
  std::vector<BoxPrimitive> out;
  if (right != LineWeight::None) {
    auto strokes = box_line_offsets(right, H, T);
    for (unsigned i = 0; i < strokes.size(); ++i) {
      // The crossing arms go in the order up, down because stroke 0 of a double line is the upper
      // one. Vertical arms pass left, right for the same reason. Swapping them would open the
      // wrong side of a double corner.
      float j = box_join_offset(right, i, {up, down}, left, W, T, true);
      out.push_back(rect(j, strokes[i].first, W - j, strokes[i].second - strokes[i].first));
    }
  }
  if (left != LineWeight::None) {
    auto strokes = box_line_offsets(left, H, T);
    for (unsigned i = 0; i < strokes.size(); ++i) {
      float j = box_join_offset(left, i, {up, down}, right, W, T, false);
      out.push_back(rect(0, strokes[i].first, j, strokes[i].second - strokes[i].first));
    }
  }
  if (down != LineWeight::None) {
    // Vertical arms swap the axes: the stroke is centred in the width and runs along the height.
    auto strokes = box_line_offsets(down, W, T);
    for (unsigned i = 0; i < strokes.size(); ++i) {
      float j = box_join_offset(down, i, {left, right}, up, H, T, true);
      out.push_back(rect(strokes[i].first, j, strokes[i].second - strokes[i].first, H - j));
    }
  }
  if (up != LineWeight::None) {
    auto strokes = box_line_offsets(up, W, T);
    for (unsigned i = 0; i < strokes.size(); ++i) {
      float j = box_join_offset(up, i, {left, right}, down, H, T, false);
      out.push_back(rect(strokes[i].first, 0, strokes[i].second - strokes[i].first, j));
    }
  }
  return out;
}

std::vector<BoxPrimitive> dashes(std::string_view code, int count, float W, float H, float T) {
  // A dashed line has either both horizontal arms or both vertical ones, so a missing right arm
  // means vertical.
  const bool vertical = code[1] == '.';
  const LineWeight weight = weight_of(vertical ? code[0] : code[1]);
  // Dashes are light or heavy, which have a single span, so `front()` is the whole stroke.
  auto [a, b] = box_line_offsets(weight, vertical ? W : H, T).front();
  const float L = vertical ? H : W;
  const float K = L / float(count);
  // Half the gap goes on each side of a dash, so the pattern goes on evenly into the next cell.
  // For 3 dashes in 18 pixels K is 6 and g is 1.5: the first dash runs from 2 (1.5 rounded) to 5
  // (4.5 rounded).
  const float g = std::max(round_away(K / 2), 1.0f) / 2;
  std::vector<BoxPrimitive> out;
  for (int k = 0; k < count; ++k) {
    float s = round_away(float(k) * K + g);
    // Keeps a dash at least one pixel long when the cell is too small for the gaps.
    float e = std::max(round_away(float(k + 1) * K - g), s + 1);
    out.push_back(vertical ? rect(a, s, b - a, e - s) : rect(s, a, e - s, b - a));
  }
  return out;
}

// The box is that of the full ellipse, centred on a corner of the cell, so that one quarter of it
// falls inside. The offsets use the light-line formula of `box_line_offsets` and must stay equal
// to it, or arcs would miss the straight lines next to them.
std::vector<BoxPrimitive> arc(char32_t ch, float W, float H, float T) {
  const float ox = std::max(0.0f, std::floor((W - T) / 2));
  const float oy = std::max(0.0f, std::floor((H - T) / 2));
  BoxPrimitive p;
  p.kind = BoxPrimitive::Kind::Arc;
  p.thickness = T;
  switch (ch) {
    case U'\u256D':
      p.corner = ArcCorner::TopLeft;
      // In a 9 x 18 cell with T = 1, ox is 4 and the width 10, so the centre is at x = 9, the
      // cell's right edge.
      p.x = ox, p.y = oy, p.width = 2 * (W - ox), p.height = 2 * (H - oy);
      break;
    case U'\u256E':
      p.corner = ArcCorner::TopRight;
      // Here the far side of the box lies on the line's right edge, ox + T, and the centre on x =
      // 0.
      p.x = -(ox + T), p.y = oy, p.width = 2 * (ox + T), p.height = 2 * (H - oy);
      break;
    case U'\u256F':
      p.corner = ArcCorner::BottomRight;
      p.x = -(ox + T), p.y = -(oy + T), p.width = 2 * (ox + T), p.height = 2 * (oy + T);
      break;
    default:
      p.corner = ArcCorner::BottomLeft;
      p.x = ox, p.y = -(oy + T), p.width = 2 * (W - ox), p.height = 2 * (oy + T);
      break;
  }
  return {p};
}

std::vector<BoxPrimitive> blocks(char32_t ch, float W, float H) {
  if (ch == U'\u2580') return {rect(0, 0, W, round_away(H / 2))};
  if (ch >= U'\u2581' && ch <= U'\u2588') {
    // Lower blocks grow by eighths from the bottom: U+2584 is 4 above U+2580, so half the height.
    float h = round_away(float(ch - U'\u2580') * H / 8);
    return {rect(0, H - h, W, h)};
  }
  if (ch >= U'\u2589' && ch <= U'\u258F') {
    // Left blocks shrink as the code rises: U+2589 gives 7 eighths, U+258F gives 1.
    float w = round_away(float(U'\u2590' - ch) * W / 8);
    return {rect(0, 0, w, H)};
  }
  if (ch == U'\u2590') {
    float hw = round_away(W / 2);
    // Takes what the left half leaves: in a width of 9 the left half is 5 and this one 4.
    return {rect(hw, 0, W - hw, H)};
  }
  if (ch >= U'\u2591' && ch <= U'\u2593') return {rect(0, 0, W, H, 0.25f * float(ch - U'\u2590'))};
  if (ch == U'\u2594') return {rect(0, 0, W, round_away(H / 8))};
  if (ch == U'\u2595') {
    float w = round_away(W / 8);
    return {rect(W - w, 0, w, H)};
  }
  // Only U+2596 to U+259F get this far, given the caller's range check; any other code would index
  // outside the table.
  const auto& q = kQuadrants[ch - U'\u2596'];
  const float hw = round_away(W / 2), hh = round_away(H / 2);
  std::vector<BoxPrimitive> out;
  if (q[0]) out.push_back(rect(0, 0, hw, hh));
  if (q[1]) out.push_back(rect(hw, 0, W - hw, hh));
  if (q[2]) out.push_back(rect(0, hh, hw, H - hh));
  if (q[3]) out.push_back(rect(hw, hh, W - hw, H - hh));
  return out;
}

}  // namespace

// Heavy is two thicknesses wide, double is two strokes with a gap of one between them. In 18
// pixels with thickness 1, light is 8 to 9, heavy 8 to 10, double 7 to 8 and 9 to 10. A stroke
// wider than the cell starts at 0 and runs over the far edge.
std::vector<std::pair<float, float>> box_line_offsets(LineWeight weight, float extent, float thickness) {
  const float t = thickness;
  switch (weight) {
    case LineWeight::Heavy: {
      float s = std::max(0.0f, std::floor((extent - 2 * t) / 2));
      return {{s, s + 2 * t}};
    }
    case LineWeight::Double: {
      float s = std::max(0.0f, std::floor((extent - 3 * t) / 2));
      return {{s, s + t}, {s + 2 * t, s + 3 * t}};
    }
    default: {
      float s = std::max(0.0f, std::floor((extent - t) / 2));
      return {{s, s + t}};
    }
  }
}

float box_join_offset(LineWeight own, unsigned stroke, std::pair<LineWeight, LineWeight> perpendicular,
                      LineWeight opposite, float extent, float thickness, bool far_half) {
  const auto [p1, p2] = perpendicular;
  const bool has1 = p1 != LineWeight::None, has2 = p2 != LineWeight::None;
  // With nothing crossing, both halves meet at the middle.
  if (!has1 && !has2) return std::floor(extent / 2);
  if (p1 == LineWeight::Double || p2 == LineWeight::Double) {
    const float s = std::max(0.0f, std::floor((extent - 3 * thickness) / 2));
    const float e0 = s, e1 = s + thickness, e2 = s + 2 * thickness, e3 = s + 3 * thickness;
    bool inner;  // the half-arm meets the inner edges of the double line
    // A double arm stops at the inner edge only on a side where an arm leaves, so each of its
    // strokes is judged alone. A single arm stops there only if a full double line crosses and
    // nothing continues beyond, as in U+255F; otherwise it runs to the outer edge.
    if (own == LineWeight::Double)
      inner = (stroke == 0 ? has1 : has2);
    else if (p1 == LineWeight::Double && p2 == LineWeight::Double)
      inner = opposite == LineWeight::None;
    else
      inner = false;
    if (inner) return far_half ? e2 : e1;
    return far_half ? e0 : e3;
  }
  // Covers the widest extent of the crossing arms, so that corners are filled even when one is
  // heavy and the other light.
  float start = extent, end = 0;
  for (LineWeight p : {p1, p2}) {
    if (p == LineWeight::None) continue;
    auto first = box_line_offsets(p, extent, thickness).front();
    start = std::min(start, first.first);
    end = std::max(end, first.second);
  }
  return far_half ? start : end;
}

std::optional<std::vector<BoxPrimitive>> box_glyph_primitives(char32_t ch, float width, float height, float thickness) {
  // Has to come before the table, whose entries for the arcs are empty and would leave them to the
  // font.
  if (ch >= U'\u256D' && ch <= U'\u2570') return arc(ch, width, height, thickness);
  if (ch >= U'\u2500' && ch <= U'\u257F') {
    std::string_view code = kBoxLines[ch - U'\u2500'];
    if (code.empty()) return std::nullopt;
    // The table holds the same arms for dashed and solid lines, so the code point decides the
    // number of dashes.
    int count = 0;
    if (ch >= U'\u2504' && ch <= U'\u2507') count = 3;
    if (ch >= U'\u2508' && ch <= U'\u250B') count = 4;
    if (ch >= U'\u254C' && ch <= U'\u254F') count = 2;
    if (count) return dashes(code, count, width, height, thickness);
    return lines(code, width, height, thickness);
  }
  if (ch >= U'\u2580' && ch <= U'\u259F') return blocks(ch, width, height);
  return std::nullopt;
}

}  // namespace korvane::terminal

#pragma once

// Box-drawing, block and shade characters drawn by hand, so that lines meet across cells
// whatever font is in use. All geometry is in whole device pixels with the cell's top-left
// corner as the origin; the painter scales it to logical pixels.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::terminal {

enum class LineWeight : std::uint8_t { Light = 0, Heavy = 1, Double = 2, None = 255 };

// The corner of the ellipse box that an arc rounds.
enum class ArcCorner : std::uint8_t { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

struct BoxPrimitive {
  enum class Kind : std::uint8_t { Rect = 0, Arc = 1 } kind = Kind::Rect;
  float alpha = 1;  // Rect: 1 solid, 0.25 / 0.5 / 0.75 for the shades
  float x = 0, y = 0, width = 0, height = 0;
  ArcCorner corner = ArcCorner::TopLeft;  // Arc
  float thickness = 0;                    // Arc
  bool operator==(const BoxPrimitive&) const = default;
};

// Spans across a stroke: one for light and heavy, two for double, centred in `extent`.
std::vector<std::pair<float, float>> box_line_offsets(LineWeight weight, float extent, float thickness);

// Where a half-arm stops (near half) or starts (far half) along its own axis.
float box_join_offset(LineWeight own, unsigned stroke, std::pair<LineWeight, LineWeight> perpendicular,
                      LineWeight opposite, float extent, float thickness, bool far_half);

// The primitives of a character in a W x H cell with light stroke T; none: the font draws it.
std::optional<std::vector<BoxPrimitive>> box_glyph_primitives(char32_t ch, float width, float height, float thickness);

}  // namespace korvane::terminal

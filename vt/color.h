#pragma once

#include <cstdint>

namespace korvane::vt {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// Named colour slots, numbered as the colour table: 0-255 the indexed palette,
// then the special colours.
namespace named {
inline constexpr uint16_t kForeground = 256;
inline constexpr uint16_t kBackground = 257;
inline constexpr uint16_t kCursor = 258;
inline constexpr uint16_t kDimBlack = 259;  // 259-266: dim black .. dim white
inline constexpr uint16_t kBrightForeground = 267;
inline constexpr uint16_t kDimForeground = 268;
inline constexpr uint16_t kCount = 269;
}  // namespace named

// A cell colour as the grid stores it: a named colour (0-268), an index into the
// 256-colour table, or a direct RGB colour. Packed into 32 bits: kind in the top byte.
class Color {
 public:
  enum class Kind : uint8_t { Named = 0, Indexed = 1, Rgb = 2 };

  constexpr Color() : bits_(named::kForeground) {}
  static constexpr Color named_color(uint16_t n) { return Color(n); }
  static constexpr Color indexed(uint8_t i) { return Color((1u << 24) | i); }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Color((2u << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
  }
  static constexpr Color default_fg() { return Color(named::kForeground); }
  static constexpr Color default_bg() { return Color(named::kBackground); }

  constexpr Kind kind() const { return Kind(bits_ >> 24); }
  // The named slot or the palette index.
  constexpr uint16_t index() const { return uint16_t(bits_ & 0xffff); }
  constexpr Rgb as_rgb() const { return {uint8_t(bits_ >> 16), uint8_t(bits_ >> 8), uint8_t(bits_)}; }
  constexpr uint32_t bits() const { return bits_; }
  friend constexpr bool operator==(Color, Color) = default;

 private:
  explicit constexpr Color(uint32_t bits) : bits_(bits) {}
  uint32_t bits_;
};

// The default colour of the 256-colour table above the 16 theme colours: the 6x6x6
// cube and the grey ramp. Indices below 16 come from the theme; they give black here.
constexpr Rgb xterm_cube_color(uint8_t index) {
  if (index >= 232) {
    uint8_t v = uint8_t(8 + 10 * (index - 232));
    return {v, v, v};
  }
  if (index >= 16) {
    int i = index - 16;
    auto step = [](int s) { return uint8_t(s == 0 ? 0 : 55 + 40 * s); };
    return {step(i / 36), step((i / 6) % 6), step(i % 6)};
  }
  return {};
}

}  // namespace korvane::vt

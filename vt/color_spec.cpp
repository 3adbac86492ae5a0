/*
 * Converts between colour strings and 8-bit RGB. Both accepted forms, "rgb:r/g/b" and "#rgb", read
 * their digits through the same hex parser but widen short channels differently: the first scales,
 * the second shifts.
 */
#include "vt/color_spec.h"

#include <fmt/format.h>

namespace korvane::vt {
namespace {

std::optional<unsigned> hex(std::string_view s) {
  // Four digits at most, so the scaling in `channel` cannot overflow.
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char ch : s) {
    v <<= 4;
    if (ch >= '0' && ch <= '9') {
      v |= unsigned(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      v |= unsigned(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      v |= unsigned(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return v;
}

// Scales a channel of n hex digits to 8 bits.
std::optional<uint8_t> channel(std::string_view s) {
  auto v = hex(s);
  if (!v) return std::nullopt;
  unsigned max = (1u << (4 * s.size())) - 1;
  // Rounds to nearest: "8" gives (8 * 255 + 7) / 15 = 136, and "f" gives 255.
  return uint8_t((*v * 255 + max / 2) / max);
}

}  // namespace

std::optional<Rgb> parse_color_spec(std::string_view spec) {
  if (spec.starts_with("rgb:")) {
    spec.remove_prefix(4);
    size_t a = spec.find('/');
    if (a == std::string_view::npos) return std::nullopt;
    size_t b = spec.find('/', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    auto r = channel(spec.substr(0, a));
    auto g = channel(spec.substr(a + 1, b - a - 1));
    // A third slash ends up in this part and fails as a hex digit.
    auto bl = channel(spec.substr(b + 1));
    if (!r || !g || !bl) return std::nullopt;
    return Rgb{*r, *g, *bl};
  }
  if (spec.starts_with('#')) {
    spec.remove_prefix(1);
    // Leaves one to four digits per channel.
    if (spec.empty() || spec.size() % 3 != 0 || spec.size() > 12) return std::nullopt;
    size_t n = spec.size() / 3;
    // Each channel's leading digits are its high bits.
    auto take = [&](size_t i) -> std::optional<uint8_t> {
      auto v = hex(spec.substr(i * n, n));
      if (!v) return std::nullopt;
      // One digit fills the high half, so "8" gives 0x80 here, not 0x88 as in the "rgb:" form.
      // Longer channels keep their top two digits: "abc" gives 0xab.
      if (n == 1) return uint8_t(*v << 4);
      return uint8_t(*v >> (4 * (n - 2)));
    };
    auto r = take(0);
    auto g = take(1);
    auto b = take(2);
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  return std::nullopt;
}

std::string format_color_spec(Rgb c) {
  // Each byte is written twice to make four digits, 0xab as "abab", which `parse_color_spec`
  // scales back to exactly the same byte.
  return fmt::format("rgb:{0:02x}{0:02x}/{1:02x}{1:02x}/{2:02x}{2:02x}", c.r, c.g, c.b);
}

}  // namespace korvane::vt

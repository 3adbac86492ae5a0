#pragma once

// What a window showed while it started: the pictures read back from the screen, each kept
// only when it differs from the one before, and how much of the picture the window settles
// on each of them already holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace korvane::bench {

// One read of a window's area: 0x00rrggbb a pixel, row after row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  bool same_size(const Picture& o) const { return width == o.width && height == o.height; }
};

// Whether the picture holds more than one colour: a window that has drawn nothing yet shows
// one flat colour (the root's behind it, or its own background).
inline bool holds_content(const Picture& p) {
  for (std::uint32_t px : p.pixels)
    if (px != p.pixels.front()) return true;
  return false;
}

// How many pixels two pictures of one size differ in; every pixel when the sizes differ.
inline std::size_t pixels_apart(const Picture& a, const Picture& b) {
  if (!a.same_size(b)) return std::max(a.pixels.size(), b.pixels.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// The colour most of the picture has: the window's background.
inline std::uint32_t background_of(const Picture& p) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::uint32_t best = p.pixels.empty() ? 0 : p.pixels.front();
  std::size_t most = 0;
  for (std::uint32_t px : p.pixels)
    if (const std::size_t n = ++counts[px]; n > most) {
      most = n;
      best = px;
    }
  return best;
}

// The settled picture's drawn pixels (those not of its background), and the share of them
// that another picture already shows in the same place and colour.
class DrawnPixels {
 public:
  explicit DrawnPixels(const Picture& settled) : settled_(settled) {
    const std::uint32_t background = background_of(settled);
    for (std::size_t i = 0; i < settled.pixels.size(); ++i)
      if (settled.pixels[i] != background) drawn_.push_back(i);
  }

  std::size_t count() const { return drawn_.size(); }

  // 0 to 1; 0 for a picture of another size (the window was not yet at its place).
  double share_in(const Picture& p) const {
    if (drawn_.empty() || !p.same_size(settled_)) return 0;
    std::size_t shown = 0;
    for (std::size_t i : drawn_) shown += p.pixels[i] == settled_.pixels[i];
    return static_cast<double>(shown) / static_cast<double>(drawn_.size());
  }

 private:
  const Picture& settled_;
  std::vector<std::size_t> drawn_;
};

// The pictures of one start, in order, each with the seconds from the start to its read.
struct Shown {
  double at = 0;
  Picture picture;
};

// The first picture that holds at least `share` of the settled (the last) picture's drawn
// pixels; none when the settled picture is one flat colour.
inline std::optional<double> usable_at(const std::vector<Shown>& shown, double share) {
  if (shown.empty()) return std::nullopt;
  const DrawnPixels drawn(shown.back().picture);
  if (drawn.count() == 0) return std::nullopt;
  for (const Shown& s : shown)
    if (drawn.share_in(s.picture) >= share) return s.at;
  return std::nullopt;
}

}  // namespace korvane::bench

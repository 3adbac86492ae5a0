#include "forward/flow.h"

#include <algorithm>
#include <cmath>

namespace korvane::forward {
namespace {

constexpr float kDotOpacity = 0.85F;

// One coordinate of the cubic Bézier from 0 to 1 with inner points a and b.
float bezier(float s, float a, float b) {
  const float r = 1 - s;
  return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

FlowDot dot_at(float u) {
  const float fade = std::clamp(std::min(4 * u, 4 * (1 - u)), 0.0F, 1.0F);
  return {true, ease_in_out(u), kDotOpacity * ease_in_out(fade)};
}

}  // namespace

float ease_in_out(float x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // The curve's x rises monotonically: bisect for the parameter that gives x.
  float lo = 0;
  float hi = 1;
  for (int i = 0; i < 40; ++i) {
    const float mid = (lo + hi) / 2;
    (bezier(mid, 0.42F, 0.58F) < x ? lo : hi) = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

float flow_phase(std::chrono::nanoseconds elapsed) {
  const auto cycle = std::chrono::duration_cast<std::chrono::nanoseconds>(kFlowCycle).count();
  const auto into = ((elapsed.count() % cycle) + cycle) % cycle;
  return std::clamp(static_cast<float>(static_cast<double>(into) / static_cast<double>(cycle)), 0.0F, 1.0F);
}

FlowDots flow_dots(float t) {
  FlowDots dots;
  if (t < 0.4F)
    dots.tunnel = dot_at(t / 0.4F);
  else if (t < 0.8F)
    dots.plain = dot_at((t - 0.4F) / 0.4F);
  return dots;
}

}  // namespace korvane::forward

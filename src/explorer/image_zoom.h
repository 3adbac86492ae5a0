#pragma once

// The zoom of a picture preview: fit (shrink to the frame, never enlarge) or a factor
// between 0.1 and 8, stepped, wheeled, and changed so that the picture point at the
// frame's centre stays there as far as the scroll limits allow.

#include <array>
#include <optional>

namespace korvane::explorer {

struct Extent {
  float width = 0;
  float height = 0;
  bool operator==(const Extent&) const = default;
};

inline constexpr float kMinZoom = 0.1f;
inline constexpr float kMaxZoom = 8.0f;
inline constexpr std::array<float, 14> kZoomSteps = {0.1f,  0.25f, 0.33f, 0.5f, 0.67f, 0.75f, 1.0f,
                                                     1.25f, 1.5f,  2.0f,  3.0f, 4.0f,  5.0f,  8.0f};

// The factor a picture is drawn at: 1 until both the picture and the frame are known.
float effective_zoom(bool explicit_zoom, float zoom, std::optional<Extent> picture, std::optional<Extent> frame);

float zoom_step_in(float current);
float zoom_step_out(float current);
// `dy` in pixels (20 a wheel line); a positive one enlarges.
float wheel_zoom(float current, float dy);
// The scrolled distance on one axis after the factor went from `z0` to `z1`.
float scroll_after_zoom(float frame, float picture, float z0, float z1, float scrolled);
// The label's number: the factor in percent, rounded half away from zero.
int zoom_percent(float zoom);

}  // namespace korvane::explorer

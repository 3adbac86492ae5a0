/*
 * Computes the factor a picture is drawn at, the next factor for a step or a wheel turn, and the
 * scroll position that goes with a change. The functions keep no state: the caller passes in the
 * current values and stores the results.
 */
#include "explorer/image_zoom.h"

#include <algorithm>
#include <cmath>

namespace korvane::explorer {

namespace {

float fit_zoom(Extent picture, Extent frame) {
  // The negated test also catches NaN, which a plain <= 0 would let through.
  if (!(picture.width > 0) || !(picture.height > 0)) return 1.0f;
  const float across = frame.width / picture.width;
  const float down = frame.height / picture.height;
  float fit = std::isnan(down) ? across : (std::isnan(across) ? down : std::min(across, down));
  return std::min(fit, 1.0f);
}

}  // namespace

float effective_zoom(bool explicit_zoom, float zoom, std::optional<Extent> picture, std::optional<Extent> frame) {
  if (!picture || !frame) return 1.0f;
  return explicit_zoom ? zoom : fit_zoom(*picture, *frame);
}

float zoom_step_in(float current) {
  // The small margin stops a factor a hair below a step from stepping to that same step.
  const float above = current + 0.001f;
  for (const float step : kZoomSteps)
    if (step > above) return step;
  return kMaxZoom;
}

float zoom_step_out(float current) {
  const float below = current - 0.001f;
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < below) return *it;
  return kMinZoom;
}

float wheel_zoom(float current, float dy) {
  // A dy of -200 or less makes the product zero or negative; the clamp brings it back to kMinZoom.
  return std::clamp((dy / 200.0f + 1.0f) * current, kMinZoom, kMaxZoom);
}

float scroll_after_zoom(float frame, float picture, float z0, float z1, float scrolled) {
  // Content counts as at least the frame's size, so a positive frame keeps the division below from
  // dividing by zero.
  const float before = std::max(frame, picture * z0);
  const float after = std::max(frame, picture * z1);
  const float moved = after * ((frame / 2 + scrolled) / before) - frame / 2;
  return std::clamp(moved, 0.0f, std::max(after - frame, 0.0f));
}

int zoom_percent(float zoom) {
  return int(std::lround(double(zoom) * 100.0));
}

}  // namespace korvane::explorer

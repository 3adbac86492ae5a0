#include "workspace/chrome/sidebar_widths.h"

#include <algorithm>
#include <cmath>

namespace korvane::workspace {
namespace {

std::optional<float> stored(double size, int default_width) {
  const double rounded = std::round(size);  // halves away from zero
  if (rounded == default_width) return std::nullopt;
  return static_cast<float>(rounded);
}

}  // namespace

settings::SidebarWidths measure_sidebar_widths(const settings::SidebarWidths& remembered, std::optional<double> left,
                                               std::optional<double> right, bool assistant_mode) {
  settings::SidebarWidths out = remembered;
  if (left) out.left = stored(*left, kLeftWidth);
  if (right) {
    if (assistant_mode)
      out.assistant = stored(*right, kAssistantWidth);
    else
      out.right = stored(*right, kToolWidth);
  }
  return out;
}

int left_width_of(const settings::SidebarWidths& widths) {
  return std::max(kLeftMinimum, static_cast<int>(std::lround(widths.left.value_or(kLeftWidth))));
}

int right_width_of(const settings::SidebarWidths& widths, bool assistant_mode) {
  const float width = assistant_mode ? widths.assistant.value_or(kAssistantWidth) : widths.right.value_or(kToolWidth);
  return std::max(kRightMinimum, static_cast<int>(std::lround(width)));
}

SidebarWidthKeeper::SidebarWidthKeeper(settings::SidebarWidths remembered, QObject* parent)
    : QObject(parent), remembered_(remembered) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSaveDelay);
  connect(&timer_, &QTimer::timeout, this, [this] { persist(); });
}

void SidebarWidthKeeper::set_assistant_mode(bool on) {
  if (on == assistant_mode_) return;
  persist();
  assistant_mode_ = on;
}

void SidebarWidthKeeper::docks_changed() {
  const auto measured = measure_sidebar_widths(remembered_, left_size ? left_size() : std::nullopt,
                                               right_size ? right_size() : std::nullopt, assistant_mode_);
  if (measured == remembered_)
    timer_.stop();
  else
    timer_.start();
}

void SidebarWidthKeeper::persist() {
  timer_.stop();
  const auto measured = measure_sidebar_widths(remembered_, left_size ? left_size() : std::nullopt,
                                               right_size ? right_size() : std::nullopt, assistant_mode_);
  if (measured == remembered_) return;
  // Remembered first: a save that fails is not tried again until the widths change.
  remembered_ = measured;
  if (save) save(measured);
}

}  // namespace korvane::workspace

#include "workspace/chrome/sidebar_widths.h"

#include <algorithm>
#include <cmath>

#include "settings/changes.h"
#include "settings/store.h"

namespace korvane::workspace {
namespace {

std::optional<float> as_float(std::optional<double> size) {
  if (!size) return std::nullopt;
  return static_cast<float>(*size);
}

}  // namespace

settings::SidebarWidths measure_sidebar_widths(const settings::SidebarWidths& remembered, std::optional<double> left,
                                               std::optional<double> right, bool assistant_mode) {
  return settings::remembered_sidebar_widths(remembered, as_float(left), as_float(right), assistant_mode);
}

int left_width_of(const settings::SidebarWidths& widths) {
  return std::max(kLeftMinimum, static_cast<int>(std::lround(widths.left.value_or(kLeftWidth))));
}

int right_width_of(const settings::SidebarWidths& widths, bool assistant_mode) {
  const float width = assistant_mode ? widths.assistant.value_or(kAssistantWidth) : widths.right.value_or(kToolWidth);
  return std::max(kRightMinimum, static_cast<int>(std::lround(width)));
}

SidebarWidthKeeper::SidebarWidthKeeper(std::shared_ptr<settings::SettingsStore> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), remembered_(settings_->record().sidebar_widths) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSaveDelay);
  connect(&timer_, &QTimer::timeout, this, [this] { persist(); });
  watch_ = settings_->observe([this] { follow_store(); });
}

SidebarWidthKeeper::~SidebarWidthKeeper() {
  settings_->unobserve(watch_);
}

void SidebarWidthKeeper::set_assistant_mode(bool on) {
  if (on == assistant_mode_) return;
  persist();
  assistant_mode_ = on;
}

settings::SidebarWidths SidebarWidthKeeper::measure() const {
  return measure_sidebar_widths(remembered_, left_size ? left_size() : std::nullopt,
                                right_size ? right_size() : std::nullopt, assistant_mode_);
}

void SidebarWidthKeeper::docks_changed() {
  if (measure() == remembered_)
    timer_.stop();
  else
    timer_.start();
}

void SidebarWidthKeeper::persist() {
  timer_.stop();
  const auto measured = measure();
  if (measured == remembered_) return;
  // Remembered first: a save that fails is not tried again until the widths change, and
  // the store's notice of this change finds nothing to follow.
  remembered_ = measured;
  settings::update_settings(*settings_, [&](settings::AppSettings& s) { s.sidebar_widths = measured; });
}

// The store's widths win over a drag still waiting: they are what the user chose last.
void SidebarWidthKeeper::follow_store() {
  const settings::SidebarWidths& stored = settings_->record().sidebar_widths;
  if (stored == remembered_) return;
  timer_.stop();
  remembered_ = stored;
  if (resize_docks) resize_docks(left_width_of(remembered_), right_width_of(remembered_, assistant_mode_));
}

}  // namespace korvane::workspace

#pragma once

// What the tray's record holds now: a test reads what its settings applied and whether an
// icon stands.

#include <QString>
#include <optional>

#include "app/tray/tray_record.h"

namespace korvane::app::tray {

struct TrayStatus {
  bool installed = false;
  std::optional<bool> applied_close_to_tray;
  QString applied_locale;
  std::optional<QString> last_error;
  bool icon = false;
};

namespace testing {

inline TrayStatus tray_status() {
  const Tray* tray = tray_slot().data();
  if (!tray) return {};
  return {true, tray->applied_close_to_tray, tray->applied_locale, tray->last_error, tray->icon != nullptr};
}

}  // namespace testing
}  // namespace korvane::app::tray

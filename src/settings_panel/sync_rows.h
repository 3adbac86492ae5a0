#pragma once

// The sync page's own rows: the Status row with its one next step, a value of the sync
// location, and a row per other device. Each keeps copies of what it shows.

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "app/actions/action.h"
#include "settings_panel/settings_view.h"
#include "sync_service/sync_status.h"

namespace korvane::settings_panel {

using ActionCheck = std::function<bool(app::ActionId)>;

struct StatusRowCopies {
  sync_service::SyncRunState state;
  std::optional<sync_service::SyncAttention> attention;
  bool available = false;
  bool busy = false;
};

// The status text, its tone and the button's label key, as the row draws them.
struct StatusLine {
  QString text;
  std::string_view tone;          // "warning", "danger" or "muted"
  std::string_view button_label;  // "settings.sync.review"...; "settings.sync.sync_now" without attention
};
StatusLine sync_status_line(const StatusRowCopies& copies);

SettingRow status_item(StatusRowCopies copies, ActionCheck handles);
SettingRow value_item(std::string_view id, const QString& title, const QString& value);
SettingRow device_item(const sync_service::SyncDevice& device, bool busy, ActionCheck handles);

}  // namespace korvane::settings_panel

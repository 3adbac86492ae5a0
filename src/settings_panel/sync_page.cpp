#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/sync_rows.h"
#include "sync_service/sync_status.h"

namespace korvane::settings_panel {
namespace {

using app::ActionId;
namespace location = sync::location;

struct ActionItem {
  std::string_view title;
  std::string_view description;  // a key; empty when `description_text` is given
  std::string_view button;
  std::string_view id;
  ActionId action;
  bool disabled = false;
  QString description_text;
};

// The button is left out while the window does not act on its action.
SettingRow action_item(const ActionItem& item, const ActionCheck& handles) {
  SettingRow row;
  row.key = std::string(item.id) + (item.disabled ? "-disabled" : "");
  row.title = i18n::localize(item.title);
  row.description = item.description.empty() ? item.description_text : i18n::localize(item.description);
  const bool shown = handles(item.action);
  row.control = made_element([item, shown]() -> QWidget* {
    if (!shown) return new QWidget;
    auto* button = dispatch_button(item.id, i18n::localize(item.button), shared::ButtonVariant::Outline,
                                   [action = item.action] { return app::action_value(action); });
    button->setEnabled(!item.disabled);
    return button;
  });
  return row;
}

// While the window acts on no way of turning sync on, the page offers none of them.
bool sync_can_be_set_up(const ActionCheck& handles) {
  for (auto id : {ActionId::SetUpSync, ActionId::SetUpWebDavSync, ActionId::SetUpS3Sync, ActionId::SetUpSyncWithCode})
    if (handles(id)) return true;
  return false;
}

Groups sync_off_page(const sync_service::SyncStatus& status, const ActionCheck& handles) {
  if (!sync_can_be_set_up(handles)) {
    SettingGroup not_built{i18n::localize("settings.sync.set_up"), i18n::localize("settings.sync.not_built"), {}};
    return {std::move(not_built)};
  }
  const bool off = !status.available;
  SettingGroup set_up{i18n::localize("settings.sync.set_up"),
                      status.available ? i18n::localize("settings.sync.description")
                                       : i18n::localize(sync_service::kUnavailableErrorKey),
                      {}};
  const ActionItem items[] = {
      {"settings.sync.folder_option",
       "settings.sync.folder_option_description",
       "settings.sync.choose_folder",
       "sync-set-up",
       ActionId::SetUpSync,
       off,
       {}},
      {"settings.sync.webdav_option",
       "settings.sync.webdav_option_description",
       "settings.sync.connect_webdav",
       "sync-set-up-webdav",
       ActionId::SetUpWebDavSync,
       off,
       {}},
      {"settings.sync.s3_option",
       "settings.sync.s3_option_description",
       "settings.sync.connect_s3",
       "sync-set-up-s3",
       ActionId::SetUpS3Sync,
       off,
       {}},
  };
  for (const auto& item : items) set_up.rows.push_back(action_item(item, handles));
  set_up.rows.front().keywords = keywords_of("settings.sync.keywords");

  SettingGroup code{i18n::localize("settings.sync.code"), {}, {}};
  code.rows.push_back(action_item({"settings.sync.code_join",
                                   "settings.sync.code_join_description",
                                   "settings.sync.enter_code",
                                   "sync-set-up-code",
                                   ActionId::SetUpSyncWithCode,
                                   off,
                                   {}},
                                  handles));
  return {std::move(set_up), std::move(code)};
}

QString s3_place(const location::S3& s3) {
  const std::string dot = " \u00b7 ";
  const std::string bucket = s3.prefix.empty() ? s3.bucket : s3.bucket + "/" + s3.prefix;
  return QString::fromStdString(bucket + dot + s3.endpoint);
}

void location_rows(SettingGroup& group, const sync::SyncLocation& where, bool busy, const ActionCheck& handles) {
  auto login = [&](std::string_view title, const std::string& who) {
    group.rows.push_back(action_item({title,
                                      {},
                                      "settings.sync.change",
                                      "change-sync-login",
                                      ActionId::ChangeSyncLogin,
                                      busy,
                                      QString::fromStdString(who)},
                                     handles));
  };
  if (const auto* folder = std::get_if<location::Folder>(&where)) {
    group.rows.push_back(
        value_item("sync-folder", i18n::localize("settings.sync.folder"), QString::fromStdString(folder->path)));
  } else if (const auto* dav = std::get_if<location::WebDav>(&where)) {
    group.rows.push_back(
        value_item("sync-webdav-url", i18n::localize("settings.sync.webdav"), QString::fromStdString(dav->url)));
    login("settings.sync.webdav_login", dav->username);
  } else if (const auto* s3 = std::get_if<location::S3>(&where)) {
    group.rows.push_back(value_item("sync-s3-location", i18n::localize("settings.sync.s3"), s3_place(*s3)));
    login("settings.sync.s3_login", s3->access_key);
  }
}

Groups sync_on_page(const sync_service::SyncStatus& status, const ActionCheck& handles) {
  const std::string name = status.this_device ? status.this_device->name : std::string();
  SettingGroup computer{i18n::localize("settings.sync.this_computer"),
                        i18n::localize("settings.sync.this_computer_description", {{"name", name}}),
                        {}};
  auto status_row = status_item({status.state, status.attention, status.available, status.busy}, handles);
  status_row.keywords = keywords_of("settings.sync.keywords");
  computer.rows.push_back(std::move(status_row));
  location_rows(computer, *status.location, status.busy, handles);
  computer.rows.push_back(action_item({"settings.sync.turn_off",
                                       "settings.sync.turn_off_description",
                                       "settings.sync.turn_off_button",
                                       "turn-off-sync",
                                       ActionId::TurnOffSync,
                                       status.busy,
                                       {}},
                                      handles));
  Groups out;
  out.push_back(std::move(computer));

  if (!std::holds_alternative<location::Folder>(*status.location)) {
    SettingGroup code{i18n::localize("settings.sync.code"), {}, {}};
    code.rows.push_back(action_item({"settings.sync.code_show",
                                     "settings.sync.code_show_description",
                                     "settings.sync.show_code",
                                     "show-sync-setup-code",
                                     ActionId::ShowSyncSetupCode,
                                     !status.available,
                                     {}},
                                    handles));
    out.push_back(std::move(code));
  }

  SettingGroup devices{
      i18n::localize("settings.sync.devices"),
      i18n::localize(status.devices.empty() ? "settings.sync.devices_empty" : "settings.sync.devices_description"),
      {}};
  for (const auto& device : sync_service::devices_in_order(status.devices))
    devices.rows.push_back(device_item(device, status.busy, handles));
  out.push_back(std::move(devices));

  SettingGroup password{i18n::localize("settings.sync.password"), {}, {}};
  password.rows.push_back(action_item({"settings.sync.change_password",
                                       "settings.sync.change_password_description",
                                       "settings.sync.change",
                                       "change-sync-password",
                                       ActionId::ChangeSyncPassword,
                                       status.busy,
                                       {}},
                                      handles));
  out.push_back(std::move(password));
  return out;
}

}  // namespace

Groups build_sync_page(SettingsPanel& panel, const settings::AppContext*) {
  const sync_service::SyncStatus status = panel.sync_status().status();
  const auto handles = panel.action_check();
  return status.location ? sync_on_page(status, handles) : sync_off_page(status, handles);
}

}  // namespace korvane::settings_panel

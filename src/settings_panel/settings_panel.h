#pragma once

// The settings tab: the kit's settings view over the ten categories. Every change of the
// settings or of the hosts runs the ten page builders again and hands their rows to the
// view, which keeps the widgets of pages whose structure stayed (see settings_view.h).
// One per workspace; UI thread only.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/actions/action.h"
#include "settings/store.h"
#include "settings_panel/app_lock_status.h"
#include "settings_panel/font_families.h"

namespace korvane::cli {
class CliIntegration;
}
namespace korvane::host {
class HostStore;
}
namespace korvane::sync_service {
class SyncStatusSource;
}
namespace korvane::settings {
struct AppContext;
}
namespace korvane::update {
class UpdateStatusSource;
}

namespace korvane::settings_panel {

class HighlightRulesView;
class ShortcutsEditor;
class SettingsView;

class SettingsPanel : public QWidget {
 public:
  SettingsPanel(std::shared_ptr<settings::SettingsStore> settings_store, std::shared_ptr<host::HostStore> host_store,
                const settings::AppContext* context, QWidget* parent = nullptr);
  ~SettingsPanel() override;

  const std::shared_ptr<settings::SettingsStore>& settings_store() const { return settings_store_; }
  const std::shared_ptr<host::HostStore>& host_store() const { return host_store_; }
  // Empty until the background measurement has come back.
  const FontFamilies& font_families() const { return font_families_; }

  // The app lock and the updater as the General and About pages show them; each change of
  // either renders again. Until set: no lock, and updates off.
  void set_app_lock_status(AppLockStatusSource source);
  AppLockRowState app_lock_row() const;
  void set_update_status(std::shared_ptr<update::UpdateStatusSource> source);
  const update::UpdateStatusSource& update_status() const { return *update_status_; }
  // The companion's installation and the sync service as the External CLI and Cloud sync
  // pages show them; each change renders again. Until set: the companion cannot be
  // installed here, and sync is off (available with a keychain).
  void set_cli_integration(std::shared_ptr<cli::CliIntegration> source);
  cli::CliIntegration& cli_integration() const { return *cli_integration_; }
  void set_sync_status(std::shared_ptr<sync_service::SyncStatusSource> source);
  const sync_service::SyncStatusSource& sync_status() const { return *sync_status_; }

  // Whether the window acts on an action now: a page leaves out the buttons of actions whose
  // service has not landed. Until set, every action counts as handled.
  void set_action_check(std::function<bool(app::ActionId)> handles);
  bool handles(app::ActionId id) const { return !handles_ || handles_(id); }
  // The check as a value rows can keep.
  std::function<bool(app::ActionId)> action_check() const {
    return handles_ ? handles_ : [](app::ActionId) { return true; };
  }

  // Runs the builders and hands their pages to the view.
  void render();
  // Shows a category with the search cleared (a new generation of the view's state).
  void show_category(std::size_t index);
  void focus_search();
  // The editors two pages show, made on first use and kept for the tab's life (their
  // pages' files define these).
  HighlightRulesView* highlight_rules();
  ShortcutsEditor* shortcuts_editor();

 private:
  friend struct SettingsPanelWatch;  // the tests' look at its view and the category shown (testing/)
  std::shared_ptr<settings::SettingsStore> settings_store_;
  std::shared_ptr<host::HostStore> host_store_;
  const settings::AppContext* context_;
  SettingsView* view_;
  FontFamilies font_families_ = std::make_shared<const std::vector<std::string>>();
  std::size_t selected_category_ = 0;
  std::uint64_t generation_ = 0;
  settings::SettingsStore::Subscription settings_watch_ = 0;
  std::uint64_t hosts_watch_ = 0;
  QPointer<HighlightRulesView> highlight_rules_;
  QPointer<ShortcutsEditor> shortcuts_editor_;
  AppLockStatusSource app_lock_status_;
  std::function<void()> app_lock_unwatch_;
  std::shared_ptr<update::UpdateStatusSource> update_status_;
  std::uint64_t update_watch_ = 0;
  std::function<bool(app::ActionId)> handles_;
  std::shared_ptr<cli::CliIntegration> cli_integration_;
  std::uint64_t cli_watch_ = 0;
  std::shared_ptr<sync_service::SyncStatusSource> sync_status_;
  std::uint64_t sync_watch_ = 0;
  // Expires with the panel: a font list that comes back later is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace korvane::settings_panel

#include "settings_panel/settings_panel.h"

#include <QVBoxLayout>

#include "cli/cli_integration.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_view.h"
#include "shared/kit_style.h"
#include "sync_service/sync_status.h"
#include "ui/element_id.h"
#include "update/update_status.h"

namespace korvane::settings_panel {

SettingsPanel::SettingsPanel(std::shared_ptr<settings::SettingsStore> settings_store,
                             std::shared_ptr<host::HostStore> host_store, const settings::AppContext* context,
                             QWidget* parent)
    : QWidget(parent),
      settings_store_(std::move(settings_store)),
      host_store_(std::move(host_store)),
      context_(context),
      view_(new SettingsView("settings-categories", this)),
      update_status_(update::updates_off()),
      cli_integration_(std::make_shared<cli::LocalCliIntegration>(std::nullopt, std::string())),
      sync_status_(sync_service::sync_off([hosts = std::weak_ptr<host::HostStore>(host_store_)] {
        auto held = hosts.lock();
        return held && held->keychain_available();
      })) {
  shared::install_kit();
  ui::set_element_id(this, "settings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusProxy(view_);
  view_->on_category_shown([this](int index) { selected_category_ = std::size_t(index); });
  settings_watch_ = settings_store_->observe([this] { render(); });
  if (host_store_) hosts_watch_ = host_store_->observe([this] { render(); });
  load_font_families(alive_, [this](FontFamilies families) {
    font_families_ = std::move(families);
    render();
  });
  render();
}

// The sources are shared and may outlive the panel, while their callbacks hold a raw this, so each
// subscription ends here.
SettingsPanel::~SettingsPanel() {
  settings_store_->unobserve(settings_watch_);
  if (app_lock_unwatch_) app_lock_unwatch_();
  update_status_->unobserve(update_watch_);
  cli_integration_->unobserve(cli_watch_);
  sync_status_->unobserve(sync_watch_);
  if (host_store_) host_store_->unobserve(hosts_watch_);
}

void SettingsPanel::set_app_lock_status(AppLockStatusSource source) {
  if (app_lock_unwatch_) app_lock_unwatch_();
  app_lock_status_ = std::move(source);
  // A source without observe leaves the unwatch function empty, which the checks before calling it
  // rely on.
  app_lock_unwatch_ = app_lock_status_.observe ? app_lock_status_.observe([this] { render(); }) : nullptr;
  render();
}

AppLockRowState SettingsPanel::app_lock_row() const {
  return app_lock_status_.read ? app_lock_status_.read() : AppLockRowState{};
}

void SettingsPanel::set_update_status(std::shared_ptr<update::UpdateStatusSource> source) {
  // The watch id belongs to the old source, so it is released before the pointer is replaced. The
  // new source must not be null, as it is observed at once.
  update_status_->unobserve(update_watch_);
  update_status_ = std::move(source);
  update_watch_ = update_status_->observe([this] { render(); });
  render();
}

void SettingsPanel::set_action_check(std::function<bool(app::ActionId)> handles) {
  handles_ = std::move(handles);
  render();
}

void SettingsPanel::set_cli_integration(std::shared_ptr<cli::CliIntegration> source) {
  cli_integration_->unobserve(cli_watch_);
  cli_integration_ = std::move(source);
  cli_watch_ = cli_integration_->observe([this] { render(); });
  render();
}

void SettingsPanel::set_sync_status(std::shared_ptr<sync_service::SyncStatusSource> source) {
  sync_status_->unobserve(sync_watch_);
  sync_status_ = std::move(source);
  sync_watch_ = sync_status_->observe([this] { render(); });
  render();
}

void SettingsPanel::render() {
  std::vector<SettingPage> pages;
  pages.reserve(SETTINGS_CATEGORIES.size());
  // Pages keep the order of SETTINGS_CATEGORIES, so an index given to show_category() names the
  // same page in the view.
  for (const auto& entry : SETTINGS_CATEGORIES) {
    pages.push_back({std::string(entry.id), i18n::localize(entry.title_key), std::string(entry.icon),
                     entry.build(*this, context_)});
  }
  view_->set_pages(std::move(pages));
}

void SettingsPanel::show_category(std::size_t index) {
  // An index past the end changes nothing: with ten categories, 9 is shown and 10 is ignored.
  if (index >= SETTINGS_CATEGORIES.size()) return;
  selected_category_ = index;
  ++generation_;
  view_->show_category(int(index));
}

void SettingsPanel::focus_search() {
  view_->focus_search();
}

}  // namespace korvane::settings_panel

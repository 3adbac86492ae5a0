/*
 * Turns the settings actions into work on the one settings panel of a workspace. Opening looks the
 * panel up in the dock and either activates its tab or builds a panel, connects it to the window's
 * services and adds it to the dock. No pointer to the panel is stored here: the handlers ask the
 * dock again each time, so a closed tab is simply not found. The tab's close button dispatches
 * CloseSettings from the panel, so it ends in the same handler as the command.
 */
#include "workspace/handlers/settings_handlers.h"

#include <QEvent>
#include <QPointer>

#include "app/actions/action.h"
#include "cli/cli_integration.h"
#include "i18n/i18n.h"
#include "update/qt/updater.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_panel.h"
#include "shared/icon.h"
#include "shared/menu.h"
#include "shared/tabs.h"
#include "sync_service/service.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/lock/app_lock_row.h"
#include "workspace/shell/workspace.h"
#include "app/actions/tab_menu.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/cli/cli_server_binding.h"
#include "workspace/bindings/updater_binding.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using settings_panel::SettingsPanel;

// The tab's name is a text of ours, so it follows a change of language.
class SettingsTabTitle : public shared::ClosableTabTitle {
 public:
  explicit SettingsTabTitle(QWidget* parent)
      : ClosableTabTitle("settings-tab", i18n::localize("settings.tab.title"), parent) {}

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) set_name(i18n::localize("settings.tab.title"));
    // The base class still gets the event after the name is set, so its own handling of changes is
    // kept.
    ClosableTabTitle::changeEvent(event);
  }
};

QWidget* settings_tab_title(SettingsPanel* panel, QWidget* parent) {
  auto* title = new SettingsTabTitle(parent);
  title->set_leading(new shared::IconView("icons/settings.svg", "foreground", title));
  // The title's callbacks hold the panel by a guarded pointer, so a click or a menu request after
  // the panel is gone does nothing.
  QPointer<SettingsPanel> from(panel);
  title->set_close_button("close-settings", [from] {
    if (from) ui::dispatch_action(from, ui::ActionValue(app::make_action(ActionId::CloseSettings)));
  });
  title->set_menu_builder([from](shared::Menu& menu) {
    if (!from) return;
    const app::TabRef tab{app::TabKind::Settings, settings_tab_key(from)};
    app::build_tab_menu(menu, tab, shared::tab_place_of(from), from);
  });
  return title;
}

SettingsPanel* open_panel(const Workspace& w) {
  return static_cast<SettingsPanel*>(w.dock_tabs().panels().settings_tab());
}

}  // namespace

SettingsPanel* open_settings_tab(Workspace& w) {
  // An open panel is returned before any of the setup below, so it keeps the category it was
  // showing.
  if (SettingsPanel* open = open_panel(w)) {
    if (auto tab = w.dock_tabs().panels().tab_of(open)) w.dock_tabs().activate(*tab);
    open->focus_search();
    return open;
  }
  auto* panel = new SettingsPanel(w.settings(), w.hosts(), w.context());
  // A button shows only for what this window acts on now.
  panel->set_action_check([weak = QPointer<Workspace>(&w)](ActionId id) {
    // The check stays with the panel and may be asked after the workspace is gone, so the pointer
    // is tested before workspace_takes dereferences it.
    return workspace_handlers().contains(id) && weak && workspace_takes(*weak, id);
  });
  if (auto sync = sync_of(w)) panel->set_sync_status(sync);
  panel->set_app_lock_status(app_lock_status_source());
  panel->set_update_status(update::update_status_of(updater_of(w)));
  if (auto integration = cli_integration_of(w)) panel->set_cli_integration(std::move(integration));
  // Comes after the window's own integration is set, so that one is refreshed and not the one it
  // replaced.
  panel->cli_integration().refresh();
  w.dock_tabs().add_panel(
      app::TabKind::Settings, panel, [panel](QWidget* parent) { return settings_tab_title(panel, parent); }, panel);
  panel->focus_search();
  return panel;
}

void add_settings_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::OpenSettings] = [](Workspace& w, const app::Action&) { open_settings_tab(w); };
  out[ActionId::CloseSettings] = [](Workspace& w, const app::Action&) {
    // With no settings tab, open_panel gives null and this relies on tab_of finding no tab for it.
    if (auto tab = w.dock_tabs().panels().tab_of(open_panel(w))) w.dock_tabs().close_panel(*tab);
  };
  out[ActionId::RefreshCliIntegration] = [](Workspace& w, const app::Action&) {
    if (SettingsPanel* panel = open_panel(w)) panel->cli_integration().refresh();
  };
  out[ActionId::OpenAssistantSettings] = [](Workspace& w, const app::Action&) {
    // The result needs no null check: open_settings_tab returns either the open panel or the one
    // it has just built.
    SettingsPanel* panel = open_settings_tab(w);
    panel->show_category(settings_panel::kAssistantCategory);
    panel->focus_search();
  };
}

}  // namespace korvane::workspace

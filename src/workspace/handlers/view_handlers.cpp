#include "workspace/handlers/view_handlers.h"

#include <QWidget>

#include "app/actions/main_window.h"
#include "settings/changes.h"
#include "settings/store.h"
#include "shared/kit_style.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

WorkspaceHandler change_settings(void (*change)(settings::AppSettings&)) {
  return [change](Workspace& w, const app::Action&) {
    if (auto store = w.settings()) settings::update_settings(*store, change);
  };
}

}  // namespace

void add_view_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::ToggleTheme] = [](Workspace& w, const app::Action&) {
    // The theme in force, which follows the system while the setting says so.
    const bool dark = shared::kit_style().dark;
    if (auto store = w.settings())
      settings::update_settings(*store, [dark](settings::AppSettings& s) { settings::toggle_appearance(s, dark); });
  };
  out[ActionId::ZoomIn] = change_settings(settings::interface_zoom_in);
  out[ActionId::ZoomOut] = change_settings(settings::interface_zoom_out);
  out[ActionId::ZoomReset] = change_settings(settings::interface_zoom_reset);
  out[ActionId::ZoomTerminalIn] = change_settings(settings::terminal_zoom_in);
  out[ActionId::ZoomTerminalOut] = change_settings(settings::terminal_zoom_out);
  out[ActionId::ZoomTerminalReset] = change_settings(settings::terminal_zoom_reset);
  out[ActionId::ToggleHostDetails] =
      change_settings([](settings::AppSettings& s) { s.host_details = !s.host_details; });
  out[ActionId::MaximizeWindow] = [](Workspace& w, const app::Action&) { w.window()->showMaximized(); };
  out[ActionId::RestoreWindow] = [](Workspace& w, const app::Action&) { w.window()->showNormal(); };
  // The window in front is put away in the task bar; any other state brings it forward.
  out[ActionId::ShowOrHideApp] = [](Workspace& w, const app::Action&) {
    QWidget* window = w.window();
    if (window->isVisible() && window->isActiveWindow() && !window->isMinimized())
      window->showMinimized();
    else
      app::bring_window_forward(window);
  };
}

}  // namespace korvane::workspace

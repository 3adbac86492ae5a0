#include "workspace/handlers/about_handlers.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "i18n/i18n.h"
#include "settings_panel/about_texts.h"
#include "update/qt/update_dialog.h"
#include "update/qt/updater.h"
#include "workspace/shell/workspace.h"
#include "workspace/bindings/updater_binding.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

void open_address(Workspace& w, const std::string& address) {
  const QString text = QString::fromStdString(address);
  if (w.open_address) return w.open_address(text);
  QDesktopServices::openUrl(QUrl(text));
}

// The changelog in the reader's language where the website has one.
std::string changelog_address() {
  const std::string_view locale = i18n::current_locale();
  const std::string_view path = locale == "ja" ? "ja/changelog" : locale == "en" ? "changelog" : "zh/changelog";
  return std::string(settings_panel::kWebsite) + std::string(path);
}

void show_update(Workspace& w, const app::Action&) {
  QPointer<Workspace> weak(&w);
  update::open_update_dialog(
      update::update_status_of(updater_of(w)),
      [weak] { return weak ? restart_counts_of(*weak) : update::RestartCounts{}; }, &w);
}

}  // namespace

void add_about_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::OpenWebsite] = [](Workspace& w, const app::Action&) {
    open_address(w, std::string(settings_panel::kWebsite));
  };
  out[ActionId::OpenChangelog] = [](Workspace& w, const app::Action&) { open_address(w, changelog_address()); };
  out[ActionId::OpenDownloadPage] = [](Workspace& w, const app::Action&) {
    open_address(w, updater_of(w)->download_page_address(settings_panel::kWebsite));
  };
  out[ActionId::CheckForUpdates] = [](Workspace& w, const app::Action&) { updater_of(w)->check_for_updates(); };
  out[ActionId::DownloadUpdate] = [](Workspace& w, const app::Action&) { updater_of(w)->download_update(); };
  out[ActionId::RestartToUpdate] = [](Workspace& w, const app::Action&) { updater_of(w)->restart_to_update(); };
  out[ActionId::ShowUpdate] = show_update;
}

}  // namespace korvane::workspace

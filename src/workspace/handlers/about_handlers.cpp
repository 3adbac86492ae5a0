#include "workspace/handlers/about_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include "settings_panel/about_texts.h"

namespace korvane::workspace {

void add_about_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  out[app::ActionId::OpenWebsite] = [](Workspace&, const app::Action&) {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(settings_panel::kWebsite)));
  };
}

}  // namespace korvane::workspace

/*
 * Turns the system's file-open events into local terminals: the event filter queues the URL among
 * the pending folders, and a drain run later from the event loop hands the list to the workspace.
 */
#include "main/app_events.h"

#include <QFileOpenEvent>
#include <QTimer>
#include <QWidget>

#include "app/actions/main_window.h"
#include "app/startup/pending_folders.h"
#include "workspace/shell/workspace.h"

namespace korvane::app_main {

void drain_pending_folders() {
  QWidget* window = app::main_window();
  auto* workspace = window ? window->findChild<workspace::Workspace*>() : nullptr;
  // Without a workspace yet the list waits: the workspace takes it when it is built.
  if (!workspace) return;
  if (auto folders = startup::take_pending_folders(); !folders.empty())
    workspace->open_folder_terminals(std::move(folders));
}

bool AppEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    startup::queue_folders_to_open({static_cast<QFileOpenEvent*>(event)->url().toString()});
    // Runs after the filter has returned, and not at all if this object is destroyed first.
    QTimer::singleShot(0, this, [] { drain_pending_folders(); });
    // True ends delivery, so the watched object does not see the event.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvane::app_main

#include "main/app_events.h"

#include <QFileOpenEvent>

#include "main/pending_folders.h"

namespace korvane::app_main {

bool AppEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    queue_folders_to_open({static_cast<QFileOpenEvent*>(event)->url().toString()});
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvane::app_main

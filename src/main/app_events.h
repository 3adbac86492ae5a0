#pragma once

#include <QObject>

namespace korvane::app_main {

// The application-level events: a request to open files or folders goes to the
// pending folders, which the workspace opens as local terminals. Platforms that never
// send it simply never run the handler.
class AppEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Hands the waiting folders to the workspace, when there is one.
void drain_pending_folders();

}  // namespace korvane::app_main

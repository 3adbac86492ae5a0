#pragma once

// "Open folder": a folder typed (or, on this computer, chosen) for one pane, and the
// host's bookmarks of that side to pick from and keep in order. The dialog visits
// nothing itself: it sends the pane's commands (GoTo and the bookmark commands), and the
// pane's own navigation lists the folder and reports what fails.

#include <functional>
#include <string>
#include <vector>

#include "app/actions/payloads.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::explorer::qt {

struct OpenDirectoryContext {
  app::PaneSide side = app::PaneSide::Remote;
  std::string current;  // the pane's folder: the base of a relative path
  std::string home;     // what "~" means
  // The host's bookmarks of the side, read anew after every change; none: no bookmarks.
  std::function<std::vector<std::string>()> bookmarks;
  // Hands a command to the explorer and carries it out before returning.
  std::function<void(app::ExplorerCommand)> send;
};

// None while the window shows another dialog.
shared::Dialog* open_directory_dialog(QWidget* parent, OpenDirectoryContext context);

}  // namespace korvane::explorer::qt

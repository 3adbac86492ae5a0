#include "explorer/qt/pane_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include "explorer/pane_paths.h"
#include "explorer/qt/file_pane.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

void copy_text(const std::string& text) {
  if (auto* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Enter on the cursor's row: a folder (or a link to one) is entered under its own name in
// this folder, so the path bar and Up stay on the path the user walked; ".." goes up.
// Files are the explorer's to open.
bool activate(FilePane& pane, const Navigate& navigate) {
  const std::optional<FileEntry> entry = pane.cursor_entry();
  if (!entry) return true;
  if (entry->is_parent()) {
    if (auto up = pane.parent_target()) navigate(pane, *up, NavigationKind::Navigate);
    return true;
  }
  if (!entry->folder_like()) return false;
  navigate(pane, join_pane_path(pane.path(), entry->name, pane.remote()), NavigationKind::Navigate);
  return true;
}

}  // namespace

bool run_pane_command(FilePane& pane, const app::ExplorerCommand& c, const Navigate& navigate) {
  switch (c.kind) {
    case K::Move: pane.move_cursor(c.movement, c.extend); return true;
    case K::ToggleMark: pane.toggle_cursor_selection(); return true;
    case K::SelectAll: pane.select_all(); return true;
    case K::Refresh:
      if (!pane.path().empty()) navigate(pane, pane.path(), NavigationKind::Reload);
      return true;
    case K::ParentFolder:
      if (auto up = pane.parent_target()) navigate(pane, *up, NavigationKind::Navigate);
      return true;
    case K::RootFolder:
      if (pane.parent_target()) navigate(pane, "/", NavigationKind::Navigate);
      return true;
    case K::HomeFolder:
      if (!pane.home().empty() && pane.home() != pane.path()) navigate(pane, pane.home(), NavigationKind::Navigate);
      return true;
    case K::Back:
      if (auto to = pane.history().back_target()) navigate(pane, *to, NavigationKind::Back);
      return true;
    case K::Forward:
      if (auto to = pane.history().forward_target()) navigate(pane, *to, NavigationKind::Forward);
      return true;
    case K::GoTo:
      if (c.path)
        navigate(pane, resolve_pane_path(*c.path, pane.path(), pane.home(), pane.remote()), NavigationKind::Navigate);
      return true;
    case K::Open: return activate(pane, navigate);
    case K::CopyFolderPath:
      // A pane that never loaded has no folder; an empty clipboard text would wipe the last copy.
      if (!pane.path().empty()) copy_text(pane.path());
      return true;
    case K::CopySelectedPaths: {
      std::string text;
      for (const auto& p : pane.selected_paths()) text += (text.empty() ? "" : "\n") + p;
      if (!text.empty()) copy_text(text);
      return true;
    }
    default: return false;
  }
}

}  // namespace korvane::explorer::qt

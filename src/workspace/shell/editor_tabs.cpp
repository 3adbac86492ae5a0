/*
 * Opens text editors as dock tabs for files picked in explorer tabs, and settles what happens to
 * them when they or their explorer close. Callbacks set by follow_editor_opening lead to
 * open_editor_tab, which focuses an editor already holding the file or builds a panel and wires
 * its events back to the workspace. The dock's panel table is the shared state: editors are looked
 * up there, and a remote editor also carries the key of its explorer tab. Closing an explorer
 * collects unsaved names, asks if there are some, and discards editors once the explorer is gone.
 */
#include "workspace/shell/editor_tabs.h"

#include "workspace/services/terminal_notices.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "editor/editor_panel.h"
#include "explorer/qt/external_open.h"
#include "explorer/qt/file_edit.h"
#include "explorer/qt/file_pane.h"
#include "explorer/pane_paths.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/menu.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/tabs.h"
#include "ssh/sftp/remote_path.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {

namespace {

using editor::EditorPanel;

// Null both when the key has no panel and when the panel there is another kind, so callers need
// one check.
ExplorerTab* explorer_tab(const Workspace& w, std::uint64_t key) {
  return dynamic_cast<ExplorerTab*>(w.explorers().panel(key));
}

QWidget* editor_title(EditorPanel* panel, QWidget* parent) {
  auto* title =
      new shared::ClosableTabTitle("editor-tab-" + std::to_string(panel->editor_id()),
                                   QString::fromStdString(explorer::location_name(panel->location())), parent);
  title->set_leading(new shared::IconView("icons/file-text.svg", "foreground", title));
  title->set_modified(panel->modified());
  title->setToolTip(panel->path_text());
  // The callbacks below may run after the panel is destroyed; the QPointer then reads null and
  // they do nothing.
  QPointer<EditorPanel> from(panel);
  title->set_close_button("close-editor-" + std::to_string(panel->editor_id()), [from] {
    if (from)
      ui::dispatch_action(from, app::action_value(app::ActionId::CloseEditor, app::RecordId{from->editor_id()}));
  });
  title->set_menu_builder([from](shared::Menu& menu) {
    if (from) from->fill_menu(menu);
  });
  return title;
}

// After a save: every pane that shows the file's folder lists it again.
void refresh_panes_showing(Workspace& w, const EditorPanel& editor) {
  const auto& location = editor.location();
  for (const auto& [key, panel] : w.explorers().panels()) {
    auto* tab = dynamic_cast<ExplorerTab*>(panel);
    if (!tab) continue;
    auto& view = tab->view();
    // The same remote path can exist on two hosts, so a remote file counts for a view on the host
    // it was opened from. A local file skips this check, as any explorer's local pane may show its
    // folder.
    if (location.remote && view.host().id != editor.source().host.id) continue;
    explorer::qt::FilePane& pane = location.remote ? view.remote_pane() : view.local_pane();
    const std::string parent = location.remote ? ssh::sftp::remote_parent(location.path)
                                               : std::filesystem::path(location.path).parent_path().string();
    // The folders are compared as exact text: a local file /home/me/a.txt gives /home/me, and a
    // pane at /home or /home/me/src is left alone.
    if (pane.path() != parent) continue;
    app::ExplorerCommand refresh;
    refresh.kind = app::ExplorerCommandKind::Refresh;
    refresh.side = location.remote ? app::PaneSide::Remote : app::PaneSide::Local;
    view.run_command(refresh);
  }
}

}  // namespace

EditorPanel* editor_panel(const Workspace& w, std::uint64_t key) {
  return dynamic_cast<EditorPanel*>(w.dock_tabs().panels().panel({app::TabKind::Editor, key}));
}

// A local file matches whichever explorer opened it. A remote file must also be on the host of the
// given explorer tab, so the lookup gives null once that tab is gone, even if an editor for the
// file is still open.
EditorPanel* find_editor_tab(const Workspace& w, std::uint64_t explorer_key, const explorer::FileLocation& location) {
  std::optional<hosts::Id> host;
  if (location.remote) {
    auto* tab = explorer_tab(w, explorer_key);
    if (!tab) return nullptr;
    host = tab->host_id();
  }
  for (const auto& [key, panel] : w.dock_tabs().panels().editors()) {
    auto* editor = dynamic_cast<EditorPanel*>(panel.data());
    if (!editor || !explorer::same_file(editor->location(), location)) continue;
    if (location.remote && editor->source().host.id != *host) continue;
    return editor;
  }
  return nullptr;
}

// The tab is activated before the focus moves, so the text that takes the keys is the one on show.
// A panel that has no tab in the table still gets the focus call.
void focus_editor_input(Workspace& w, EditorPanel& editor) {
  if (auto tab = w.dock_tabs().panels().tab_of(&editor)) w.dock_tabs().activate(*tab);
  editor.focus_text();
}

void open_editor_tab(Workspace& w, std::uint64_t explorer_key, const explorer::FileLocation& location,
                     std::shared_ptr<const sftp::OpenedLocalText> text) {
  // An open editor wins: its contents stay as they are and the text passed in is dropped, so
  // unsaved changes survive a second open of the same file.
  if (EditorPanel* open = find_editor_tab(w, explorer_key, location)) return focus_editor_input(w, *open);
  auto* tab = explorer_tab(w, explorer_key);
  if (!tab) return;
  // Counted after both early returns, so going back to an open editor adds nothing to the usage
  // figures.
  count_usage(w, location.remote ? analytics::UsageCounter::EditorRemote : analytics::UsageCounter::EditorLocal);
  editor::EditorSetup setup;
  setup.location = location;
  setup.loaded = std::move(text);
  setup.source.explorer = &tab->view();
  setup.source.host = tab->view().host();
  setup.source.explorer_key = explorer_key;
  setup.source.local_files = w.services().local_files;
  setup.parse_workers = w.parse_workers();
  // The panel carries the key the table gives it next.
  setup.editor_id = w.dock_tabs().panels().next_editor_key();
  // No other editor may be added between reading the next key and add_panel below, or the panel
  // would carry a different key from its place in the table.
  auto* panel = new EditorPanel(std::move(setup));
  QPointer<EditorPanel> self(panel);
  // The event callback keeps this plain pointer, so the workspace must outlive the panel's events.
  Workspace* ws = &w;
  // Holds the modified state the tab header last showed. It sits behind a shared pointer because a
  // const lambda can't change a captured bool, and copies of the callback must see one value.
  // Typing three letters in an unmodified file refreshes the title once, at the change from false
  // to true.
  auto shown_modified = std::make_shared<bool>(false);
  panel->on_event = [ws, self, shown_modified](editor::EditorEvent e) {
    EditorPanel* const edited = self.data();
    if (!edited) return;
    if (e == editor::EditorEvent::Changed) {
      // The header shows the modified mark; the status bar the caret and the format.
      if (*shown_modified != edited->modified()) ws->dock()->refresh_title(self);
      *shown_modified = edited->modified();
      // The chrome is refreshed just for the active tab, since a change in a background editor
      // doesn't alter what it shows.
      if (ws->active_tab() == ws->dock_tabs().panels().tab_of(self)) ws->chrome().refresh();
    }
    if (e == editor::EditorEvent::Saved) refresh_panes_showing(*ws, *edited);
    if (e == editor::EditorEvent::CloseRequested) {
      // Closes without looking at modified(), so the panel must raise CloseRequested only when
      // losing its changes is already settled.
      if (auto shown = ws->dock_tabs().panels().tab_of(self)) ws->dock_tabs().close_panel(*shown);
    }
  };
  auto added = w.dock_tabs().add_panel(
      app::TabKind::Editor, panel, [panel](QWidget* parent) { return editor_title(panel, parent); },
      panel->text_view());
  // A panel the dock refused has no tab to own it, so it is released here, once control is back in
  // the event loop.
  if (!added) return (void)panel->deleteLater();
  panel->focus_text();
}

// An unmodified editor closes at once. A modified one is brought to the front first, so the user
// sees which file the question is about; an unknown key does nothing.
void close_editor_with_confirmation(Workspace& w, std::uint64_t key) {
  EditorPanel* editor = editor_panel(w, key);
  if (!editor) return;
  if (!editor->modified()) return w.dock_tabs().close_panel({app::TabKind::Editor, key});
  focus_editor_input(w, *editor);
  editor->open_close_confirmation();
}

// Local files are left out, because they don't depend on the explorer's connection. The keys are
// returned as a copy, so callers can close panels while looping without changing the table they
// walk.
std::vector<std::uint64_t> editors_of_explorer_tab(const Workspace& w, std::uint64_t explorer_key) {
  std::vector<std::uint64_t> out;
  for (const auto& [key, panel] : w.dock_tabs().panels().editors())
    if (auto* editor = dynamic_cast<EditorPanel*>(panel.data());
        editor && editor->location().remote && editor->source().explorer_key == explorer_key)
      out.push_back(key);
  return out;
}

// Modified editors stay open here; discard_editors_if_gone is the path that closes them with their
// changes.
void close_editors_of_explorer(Workspace& w, std::uint64_t explorer_key) {
  for (std::uint64_t key : editors_of_explorer_tab(w, explorer_key))
    if (EditorPanel* editor = editor_panel(w, key); editor && !editor->modified())
      w.dock_tabs().close_panel({app::TabKind::Editor, key});
}

namespace {

// What closing the explorer would lose: its editors' changes and its copies not uploaded.
std::vector<std::string> unsaved_of_explorer(const Workspace& w, std::uint64_t explorer_key) {
  std::vector<std::string> out;
  for (std::uint64_t key : editors_of_explorer_tab(w, explorer_key))
    if (EditorPanel* editor = editor_panel(w, key); editor && editor->modified())
      out.push_back(explorer::location_name(editor->location()));
  if (auto* tab = explorer_tab(w, explorer_key))
    for (auto& name : tab->view().external_open().copies_not_uploaded()) out.push_back(std::move(name));
  // Sorting keeps the wording of the question independent of table order. Duplicates stay: two
  // files named a.txt from different folders count as two.
  std::sort(out.begin(), out.end());
  return out;
}

// After the user agreed: the explorer went, so its editors go too, changes and all. An
// explorer still there (its Close came for an older connection) keeps them.
void discard_editors_if_gone(Workspace& w, std::uint64_t explorer_key) {
  if (w.explorers().panel(explorer_key)) return;
  for (std::uint64_t key : editors_of_explorer_tab(w, explorer_key))
    w.dock_tabs().close_panel({app::TabKind::Editor, key});
}

}  // namespace

// The count covers the whole set, including the name shown: for a, b and c the text receives count
// 3 and first a. Callers pass sorted names, so the one shown is the first in that order.
std::string describe_file_set(const std::vector<std::string>& names) {
  switch (names.size()) {
    case 0: return {};
    case 1: return i18n::localize("workspace.files.single", {{"name", names[0]}}).toStdString();
    case 2: return i18n::localize("workspace.files.pair", {{"first", names[0]}, {"second", names[1]}}).toStdString();
    default:
      return i18n::localize("workspace.files.several", {{"count", std::to_string(names.size())}, {"first", names[0]}})
          .toStdString();
  }
}

// Returns true when a question is open or must wait, so the tab has to stay for now, and false
// when nothing here holds up the close, including for an unknown key.
bool ask_before_closing_explorer(Workspace& w, std::uint64_t explorer_key, bool ask) {
  ExplorerPanel* panel = w.explorers().panel(explorer_key);
  if (!panel) return false;
  // A Files tool goes with its terminal: the question speaks of the terminal.
  const bool terminal = panel->files_tool();
  // With ask false the names stay empty and so does detail; the panel's own question below can
  // still come up.
  const auto names = ask ? unsaved_of_explorer(w, explorer_key) : std::vector<std::string>{};
  std::optional<std::string> detail;
  if (!names.empty())
    detail = i18n::localize(terminal ? "workspace.unsaved.close_terminal" : "workspace.unsaved.close_sftp",
                            {{"files", describe_file_set(names)}})
                 .toStdString();
  Workspace* ws = &w;
  const auto discard = [ws, explorer_key] { discard_editors_if_gone(*ws, explorer_key); };
  // The panel goes first and receives the unsaved detail and the discard step, so one question can
  // cover both matters. If it takes over, no second dialog opens here.
  if (panel->ask_before_close(detail, discard)) return true;
  if (!detail) return false;
  // One question at a time: the tab stays while another dialog is open.
  if (QApplication::activeModalWidget()) return true;
  // Read before the dialog opens and takes the focus, so that cancelling can hand it back. The
  // widget may be gone by then, hence the QPointer.
  QPointer<QWidget> had = QApplication::focusWidget();
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize(terminal ? "workspace.unsaved.close_terminal_title" : "workspace.unsaved.close_sftp_title"),
      QString::fromStdString(*detail), i18n::localize("workspace.unsaved.discard_and_close"),
      [ws, explorer_key, discard] {
        // The explorer must be removed before discard runs: discard_editors_if_gone returns early
        // while the explorer's key still finds a panel, and the editors would stay open.
        ws->explorers().remove_tab(explorer_key);
        discard();
      },
      &w);
  ui::set_element_id(dialog, terminal ? "close-terminal-unsaved-dialog" : "close-sftp-unsaved-dialog");
  QObject::connect(dialog, &QDialog::rejected, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  return true;
}

void discard_editors_of_closed_explorer(Workspace& w, std::uint64_t explorer_key) {
  discard_editors_if_gone(w, explorer_key);
}

// Unlike unsaved_of_explorer, this includes local files and goes over every explorer tab, as suits
// a question about the workspace as a whole.
std::vector<std::string> unsaved_files_everywhere(const Workspace& w) {
  std::vector<std::string> out;
  for (const auto& [key, panel] : w.dock_tabs().panels().editors())
    if (auto* editor = dynamic_cast<EditorPanel*>(panel.data()); editor && editor->modified())
      out.push_back(explorer::location_name(editor->location()));
  for (const auto& [key, panel] : w.explorers().panels())
    if (auto* tab = dynamic_cast<ExplorerTab*>(panel))
      for (auto& name : tab->view().external_open().copies_not_uploaded()) out.push_back(std::move(name));
  std::sort(out.begin(), out.end());
  return out;
}

status::Editor editor_status(const Workspace& w, const EditorPanel& editor) {
  status::Editor out;
  out.cursor = editor::editor_cursor_status(editor.caret_line(), editor.caret_column());
  const auto& f = editor.format();
  QString format = QString::fromStdString(f.encoding);
  if (f.bom) format += QStringLiteral(" BOM");
  // Mixed endings are tested first, so the crlf flag doesn't matter for them. A file with encoding
  // UTF-8, a BOM and crlf set reads "UTF-8 BOM · CRLF".
  format += f.mixed_line_endings ? QStringLiteral(" \u00B7 CRLF/LF")
            : f.crlf             ? QStringLiteral(" \u00B7 CRLF")
                                 : QStringLiteral(" \u00B7 LF");
  out.format = format;
  if (editor.location().remote) {
    status::RemoteFile remote;
    // The stored host is preferred, so edits made to it since the file was opened show up. The
    // copy kept by the editor stands in when there is no host store or the host is no longer in
    // it.
    if (const hosts::Host* host = w.hosts() ? w.hosts()->find_host(editor.source().host.id) : nullptr)
      remote.host = *host;
    else
      remote.host = editor.source().host;
    // The explorer view may be gone while its editor is still open; the connection then keeps its
    // default value, as it does for NotConnected.
    if (auto* view = editor.source().explorer.data()) {
      switch (view->connection_state()) {
        case explorer::ConnectionState::Connected: remote.connection = ConnectionState::Connected; break;
        case explorer::ConnectionState::Connecting: remote.connection = ConnectionState::Connecting; break;
        case explorer::ConnectionState::NotConnected: break;
      }
    }
    out.remote = std::move(remote);
  }
  return out;
}

EditorPanel* focused_editor(const Workspace& w) {
  for (const auto& [key, panel] : w.dock_tabs().panels().editors())
    if (auto* editor = dynamic_cast<EditorPanel*>(panel.data()); editor && editor->text_focused()) return editor;
  return nullptr;
}

void follow_editor_opening(Workspace& w, std::uint64_t explorer_key, ExplorerTab& tab) {
  Workspace* ws = &w;
  // Captures the key and not the tab: open_editor_tab looks the explorer up again, and opens
  // nothing new if it has closed meanwhile.
  tab.view().file_edit().on_open_editor = [ws, explorer_key](const explorer::FileLocation& location,
                                                             std::shared_ptr<const sftp::OpenedLocalText> text) {
    open_editor_tab(*ws, explorer_key, location, std::move(text));
  };
  QPointer<ExplorerTab> guard(&tab);
  // The notice needs the tab's current title, so it is dropped once the tab is gone. Its id is
  // built from explorer key and remote path, which ties the notice to one file in one tab.
  tab.view().external_open().on_away = [ws, guard, explorer_key](const std::string& remote_path, const QString& title,
                                                                 const QString& body) {
    if (!guard) return;
    const QString titled = i18n::localize("workspace.notice.titled",
                                          {{"tab", guard->tab_title().toStdString()}, {"title", title.toStdString()}});
    ws->show_away_notice(QString::fromStdString(explorer_notice_id(explorer_key, remote_path)), titled, body);
  };
}

}  // namespace korvane::workspace

// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/handlers/snippet_handlers.h"

#include <QApplication>
#include <QClipboard>

#include "terminal/input.h"
#include "hosts/data/moves.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "snippets/snippet_dialog.h"
#include "snippets/snippet_moves.h"
#include "snippets/snippet_panel.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

using app::ActionId;

bool has_category(const Workspace& w, hosts::Id id) {
  const auto& categories = w.hosts()->data().snippet_categories;
  return std::any_of(categories.begin(), categories.end(), [&](const hosts::SnippetCategory& c) { return c.id == id; });
}

bool has_snippet(const Workspace& w, hosts::Id id) {
  const auto& snippets = w.hosts()->data().snippets;
  return std::any_of(snippets.begin(), snippets.end(), [&](const hosts::Snippet& s) { return s.id == id; });
}

snippets::SnippetPanel* snippet_panel(const Workspace& w) {
  return workspace::snippet_panel(*w.chrome().tool_sidebar());
}

hosts::Id id_of(const app::Action& action) {
  return stored_record_of(action);
}

void notify_briefly(Workspace& w, shared::NotificationKind kind, const QString& message) {
  shared::push_notification(&w, {kind, QString(), message, std::nullopt, std::chrono::milliseconds(5000)});
}

void enter_command(Workspace& w, const app::Action& action) {
  const auto* entry = std::get_if<app::CommandToEnter>(&action.payload);
  const auto tab = w.dock_tabs().followed_terminal();
  terminal::TerminalView* view = tab ? w.dock_tabs().terminals().view(*tab) : nullptr;
  if (!entry || !view) return;
  // Ctrl-E Ctrl-U put the command in place of what is typed, where the shell is readline's
  // or alike; a local shell starts its line clean, and a Windows host's shell has no such keys.
  bool clear_line = false;
  if (tab->kind == app::TabKind::RemoteTerminal)
    if (auto* panel = w.terminal_panel(tab->id)) {
      // What the host's probe found last, which may be newer than the tab's copy.
      const hosts::Host* host = w.hosts()->find_host(static_cast<hosts::Id>(panel->host().id));
      const auto os = host ? host->os : panel->host().os;
      clear_line = panel->host().protocol == shared::HostProtocol::Ssh && os != hosts::OsKind::Windows;
    }
  auto sent = view->send_text_to_terminal(terminal::typed_command_text(entry->command), entry->run, clear_line);
  if (!sent) {
    notify_briefly(w, shared::NotificationKind::Error,
                   i18n::localize(entry->run ? "tools.command.run_failed" : "tools.command.enter_failed",
                                  {{"error", sent.error().toStdString()}}));
    return;
  }
  view->setFocus(Qt::OtherFocusReason);
  // The history tool's commands count apart from the snippets'.
  count_usage(w, w.chrome().current_tool() == SidebarTool::History ? analytics::UsageCounter::CommandHistory
                                                                   : analytics::UsageCounter::CommandSnippet);
}

void copy_command(Workspace& w, const app::Action& action) {
  const auto* text = std::get_if<app::Text>(&action.payload);
  if (!text) return;
  QApplication::clipboard()->setText(QString::fromStdString(text->text));
  notify_briefly(w, shared::NotificationKind::Success, i18n::localize("tools.command.copied"));
}

void move_snippet_node(Workspace& w, const app::Action& action) {
  const auto* move = std::get_if<app::MoveNode>(&action.payload);
  const auto parsed = move ? snippets::snippet_move_of(*move) : std::nullopt;
  if (!parsed) return;
  const bool moved =
      w.hosts()->update([&](hosts::HostData& d) { return hosts::move_snippet_node(d, parsed->first, parsed->second); });
  if (moved)
    if (auto* panel = snippet_panel(w)) panel->reveal_node(parsed->first);
}

}  // namespace

void add_snippet_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  using snippets::open_category_dialog;
  using snippets::open_snippet_dialog;
  out[ActionId::NewSnippet] = [](Workspace& w, const app::Action&) {
    open_snippet_dialog(snippets::NewSnippet{}, w.hosts(), &w);
  };
  out[ActionId::NewSnippetIn] = [](Workspace& w, const app::Action& a) {
    open_snippet_dialog(snippets::NewSnippet{id_of(a)}, w.hosts(), &w);
  };
  out[ActionId::EditSnippet] = [](Workspace& w, const app::Action& a) {
    if (has_snippet(w, id_of(a))) open_snippet_dialog(snippets::EditSnippet{id_of(a)}, w.hosts(), &w);
  };
  out[ActionId::NewSnippetCategory] = [](Workspace& w, const app::Action&) {
    open_category_dialog(snippets::NewTopLevel{}, w.hosts(), &w);
  };
  out[ActionId::NewSnippetSubcategory] = [](Workspace& w, const app::Action& a) {
    if (has_category(w, id_of(a))) open_category_dialog(snippets::NewIn{id_of(a)}, w.hosts(), &w);
  };
  out[ActionId::RenameSnippetCategory] = [](Workspace& w, const app::Action& a) {
    if (has_category(w, id_of(a))) open_category_dialog(snippets::Rename{id_of(a)}, w.hosts(), &w);
  };
  out[ActionId::ToggleSnippetCategory] = [](Workspace& w, const app::Action& a) {
    if (auto* panel = snippet_panel(w)) panel->toggle_snippet_category_folded(id_of(a));
  };
  out[ActionId::MoveSnippetNode] = move_snippet_node;
  out[ActionId::EnterCommand] = enter_command;
  out[ActionId::CopyCommand] = copy_command;
}

}  // namespace korvane::workspace

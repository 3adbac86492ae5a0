// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/terminal_tabs.h"

#include <algorithm>

namespace korvane::workspace {

std::string duplicate_tab_name(std::string_view name, const std::vector<std::string>& taken) {
  // "web (3)": the number a duplicate got goes, so that a copy of a copy counts on.
  if (name.ends_with(')')) {
    const auto open = name.rfind(" (");
    const auto digits =
        open == std::string_view::npos ? std::string_view() : name.substr(open + 2, name.size() - open - 3);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
      name = name.substr(0, open);
  }
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
    if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
  }
}
namespace {

template <class Panel>
Panel* take(std::map<std::uint64_t, Panel*>& table, std::uint64_t key) {
  auto it = table.find(key);
  if (it == table.end()) return nullptr;
  Panel* panel = it->second;
  table.erase(it);
  return panel;
}

template <class Panel>
Panel* find(const std::map<std::uint64_t, Panel*>& table, std::uint64_t key) {
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

terminal::TerminalPanel* TerminalTabs::take_remote(std::uint64_t key) {
  return take(remote_, key);
}
terminal::LocalTerminalPanel* TerminalTabs::take_local(std::uint64_t key) {
  return take(local_, key);
}
terminal::TerminalPanel* TerminalTabs::remote(std::uint64_t key) const {
  return find(remote_, key);
}
terminal::LocalTerminalPanel* TerminalTabs::local(std::uint64_t key) const {
  return find(local_, key);
}

std::vector<std::uint64_t> TerminalTabs::local_keys() const {
  std::vector<std::uint64_t> keys;
  for (const auto& [key, panel] : local_) keys.push_back(key);
  return keys;
}

QWidget* TerminalTabs::panel(app::TabRef tab) const {
  if (tab.kind == app::TabKind::RemoteTerminal) return remote(tab.id);
  if (tab.kind == app::TabKind::LocalTerminal) return local(tab.id);
  return nullptr;
}

terminal::TerminalView* TerminalTabs::view(app::TabRef tab) const {
  if (tab.kind == app::TabKind::RemoteTerminal)
    if (auto* panel = remote(tab.id)) return &panel->view();
  if (tab.kind == app::TabKind::LocalTerminal)
    if (auto* panel = local(tab.id)) return &panel->view();
  return nullptr;
}

std::optional<app::TabRef> TerminalTabs::tab_of(const QWidget* panel) const {
  for (const auto& [key, p] : remote_)
    if (p == panel) return app::TabRef{app::TabKind::RemoteTerminal, key};
  for (const auto& [key, p] : local_)
    if (p == panel) return app::TabRef{app::TabKind::LocalTerminal, key};
  return std::nullopt;
}

}  // namespace korvane::workspace

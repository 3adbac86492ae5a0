#include "workspace/tabs/tab_tables.h"

namespace korvane::workspace {
namespace {

QWidget* find_in(const std::map<std::uint64_t, QPointer<QWidget>>& table, std::uint64_t key) {
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second.data();
}

std::optional<std::uint64_t> key_in(const std::map<std::uint64_t, QPointer<QWidget>>& table, const QWidget* panel) {
  for (const auto& [key, p] : table)
    if (p && p == panel) return key;
  return std::nullopt;
}

}  // namespace

std::uint64_t settings_tab_key(const QWidget* panel) {
  return static_cast<std::uint64_t>(reinterpret_cast<quintptr>(panel));
}

std::optional<app::TabRef> PanelTabTables::add(app::TabKind kind, QWidget* panel) {
  if (!panel) return std::nullopt;
  switch (kind) {
    case app::TabKind::Editor: {
      const std::uint64_t key = next_editor_++;
      editors_[key] = panel;
      return app::TabRef{kind, key};
    }
    case app::TabKind::Settings: settings_ = panel; return app::TabRef{kind, settings_tab_key(panel)};
    case app::TabKind::Sftp:
    case app::TabKind::RemoteTerminal:
    case app::TabKind::LocalTerminal: break;
  }
  return std::nullopt;
}

QWidget* PanelTabTables::remove(app::TabRef tab) {
  auto take = [](std::map<std::uint64_t, QPointer<QWidget>>& table, std::uint64_t key) -> QWidget* {
    auto it = table.find(key);
    if (it == table.end()) return nullptr;
    QWidget* panel = it->second.data();
    table.erase(it);
    return panel;
  };
  switch (tab.kind) {
    case app::TabKind::Editor: return take(editors_, tab.id);
    case app::TabKind::Settings: {
      QWidget* panel = settings_.data();
      settings_ = nullptr;
      return panel;
    }
    case app::TabKind::Sftp:
    case app::TabKind::RemoteTerminal:
    case app::TabKind::LocalTerminal: break;
  }
  return nullptr;
}

QWidget* PanelTabTables::panel(app::TabRef tab) const {
  switch (tab.kind) {
    case app::TabKind::Editor: return find_in(editors_, tab.id);
    case app::TabKind::Settings: return settings_.data();
    case app::TabKind::Sftp:
    case app::TabKind::RemoteTerminal:
    case app::TabKind::LocalTerminal: break;
  }
  return nullptr;
}

std::optional<app::TabRef> PanelTabTables::tab_of(const QWidget* panel) const {
  if (!panel) return std::nullopt;
  if (settings_ && settings_ == panel) return app::TabRef{app::TabKind::Settings, settings_tab_key(panel)};
  if (auto key = key_in(editors_, panel)) return app::TabRef{app::TabKind::Editor, *key};
  return std::nullopt;
}

}  // namespace korvane::workspace

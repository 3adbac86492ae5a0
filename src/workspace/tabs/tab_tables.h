#pragma once

// The tab tables of the kinds that have no typed table in the workspace: the settings tab
// (at most one) and editor tabs. Editors are keyed from a counter that starts at 1 and
// never gives a key twice in one run; the settings tab by its panel's id. Terminals and
// explorers live with their typed panels in the workspace; a lookup over every kind tries
// terminal, explorer, local terminal, settings, editor, in that order.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>

#include "app/actions/payloads.h"

namespace korvane::workspace {

class PanelTabTables {
 public:
  // Enters the panel under the kind's next key (the settings tab: replaces the one there);
  // none for a terminal or an explorer, whose tables are the workspace's own.
  std::optional<app::TabRef> add(app::TabKind kind, QWidget* panel);
  // The panel that left the table; null when it held no such tab.
  QWidget* remove(app::TabRef tab);

  QWidget* panel(app::TabRef tab) const;
  // Settings, then editor.
  std::optional<app::TabRef> tab_of(const QWidget* panel) const;

  const std::map<std::uint64_t, QPointer<QWidget>>& editors() const { return editors_; }
  QWidget* settings_tab() const { return settings_; }
  // The key the next editor tab gets.
  std::uint64_t next_editor_key() const { return next_editor_; }

 private:
  std::map<std::uint64_t, QPointer<QWidget>> editors_;
  QPointer<QWidget> settings_;
  std::uint64_t next_editor_ = 1;
};

// The settings tab's key: its panel's id.
std::uint64_t settings_tab_key(const QWidget* panel);

}  // namespace korvane::workspace

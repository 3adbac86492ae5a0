#pragma once

// The open terminal tabs, remote and local, by their keys. Keys come from a counter per
// kind that starts at 1 and never gives a key twice in one run. The table only names the
// panels: the dock owns them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions/payloads.h"

class QWidget;

namespace korvane::terminal {
class TerminalPanel;
class LocalTerminalPanel;
class TerminalView;
}  // namespace korvane::terminal

namespace korvane::workspace {

// The name a duplicate of the tab named `name` takes, so that the two tell apart: the
// name without the number it may have got as a duplicate, and the lowest number from 2 up
// that no name of `taken` carries: "web", then "web (2)", "web (3)".
std::string duplicate_tab_name(std::string_view name, const std::vector<std::string>& taken);

class TerminalTabs {
 public:
  using Remote = std::map<std::uint64_t, terminal::TerminalPanel*>;
  using Local = std::map<std::uint64_t, terminal::LocalTerminalPanel*>;

  std::uint64_t next_remote_key() { return next_remote_++; }
  std::uint64_t next_local_key() { return next_local_++; }
  // The key the next local tab gets.
  std::uint64_t coming_local_key() const { return next_local_; }
  void add(std::uint64_t key, terminal::TerminalPanel* panel) { remote_[key] = panel; }
  void add(std::uint64_t key, terminal::LocalTerminalPanel* panel) { local_[key] = panel; }
  // The panel that left the table; null when it held no such tab.
  terminal::TerminalPanel* take_remote(std::uint64_t key);
  terminal::LocalTerminalPanel* take_local(std::uint64_t key);

  terminal::TerminalPanel* remote(std::uint64_t key) const;
  terminal::LocalTerminalPanel* local(std::uint64_t key) const;
  const Remote& remotes() const { return remote_; }
  const Local& locals() const { return local_; }
  // A terminal tab's panel and view; null for a tab of another kind or one not open.
  QWidget* panel(app::TabRef tab) const;
  terminal::TerminalView* view(app::TabRef tab) const;
  // The terminal tab that shows `panel`, remote first.
  std::optional<app::TabRef> tab_of(const QWidget* panel) const;
  std::vector<std::uint64_t> local_keys() const;
  std::size_t size() const { return remote_.size() + local_.size(); }

 private:
  Remote remote_;
  Local local_;
  std::uint64_t next_remote_ = 1;
  std::uint64_t next_local_ = 1;
};

}  // namespace korvane::workspace

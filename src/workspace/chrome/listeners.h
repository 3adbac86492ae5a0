#pragma once

// Small reactions that keep parts of the window in step with what they show: the compose
// text area's Enter, and the menu of a recent-hosts row. (The hosts store's observer is
// the workspace's own on_host_store_changed.)

#include <optional>

#include "host_store/store.h"
#include "hosts/model/records.h"

class QMenu;
class QWidget;

namespace korvane::workspace {

// The compose text area's Enter, with the keys held.
struct ComposeEnter {
  bool ctrl = false;
  bool shift = false;
};
// Enter and Ctrl+Enter send the compose text (from `dispatcher`'s window); Shift+Enter
// is a new line and sends nothing.
void on_compose_enter(QWidget* dispatcher, const ComposeEnter& enter);

// One row of the recent-hosts list: a host by its id, or an entry that is no saved host.
struct RecentRow {
  std::optional<hosts::Id> host_id;
};
// The row's menu: the hosts panel's menu of its host (saved, else temporary) when the
// store still holds it; otherwise the menu stays as it came.
void recent_host_menu(const RecentRow& row, QMenu& menu, const host::HostStore& store, QWidget* dispatcher);

}  // namespace korvane::workspace

#pragma once

// The tmux session-name dialog: a new session's name (empty: tmux numbers it) or a
// session's new name, checked against the name rule and the host's other sessions.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::shared {
class Dialog;
}

namespace korvane::tmux {

// `initial`: the session's name for a rename, none for a new session. `on_confirm` runs
// after the dialog closed, with the accepted name (none: a new session left unnamed).
shared::Dialog* open_tmux_name_dialog(std::optional<std::string> initial, std::vector<std::string> taken,
                                      std::function<void(std::optional<std::string>)> on_confirm, QWidget* window);

}  // namespace korvane::tmux

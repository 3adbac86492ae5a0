#pragma once

// The tmux tool: while it is on show with a terminal to follow it reads the host's tmux
// sessions over that terminal's connection (again every 2 s only while the terminal gives
// no answer; else on Refresh, after a session command, a change of terminal or its
// reconnect), keeps each terminal's last listing, and shows the sessions with the
// terminal's own marked, each with Attach, Rename and End.

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

#include "tmux/listing.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QLabel;
class QScrollArea;

namespace korvane::shared {
class Button;
class IconButton;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class PartColumn;
}

namespace korvane::tmux {

inline constexpr std::chrono::milliseconds kTmuxRetryDelay{2000};
// After a tmux command was typed into the terminal: tmux takes a moment to start.
inline constexpr std::chrono::milliseconds kTmuxTypedDelay{1000};

class TmuxPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  explicit TmuxPanel(QWidget* parent = nullptr, terminal::RunLater later = {});

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override { set_tmux_target(following.target, following.shown); }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override { refresh_tmux(); }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }
  // The terminal's tty and the session it was in are of the connection before.
  void connected(const app::TabRef& tab) override;

  void set_tmux_target(std::optional<tool_panel::PanelTarget> target, bool shown);
  // Drops the running read and, with a terminal on show, reads after `delay`.
  void refresh_tmux(std::optional<std::chrono::milliseconds> delay = std::nullopt);
  void forget_terminal(const app::TabRef& tab);

  const TmuxTerminalState* current_state() const;
  const std::optional<tool_panel::PanelTarget>& target() const { return target_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct TmuxPanelWatch;  // the tests' look at whether a reading is under way (testing/)
  void retranslate();
  void probe();
  void apply(const tool_panel::TabKey& key, tool_panel::ParsedReply<TmuxVerdict> parsed);
  void render();
  void show_sessions(const TmuxListing& listing);
  QWidget* session_row(const TmuxSession& session, bool current);

  tool_panel::ReadLoop reads_;
  std::optional<tool_panel::PanelTarget> target_;
  bool shown_ = false;
  bool loading_ = false;
  tool_panel::TerminalStates<TmuxTerminalState> states_;

  QLabel* summary_;
  shared::IconButton* refresh_;
  shared::Button* new_;
  shared::Button* detach_;
  QScrollArea* body_;
  tool_panel::PartColumn* parts_;
  QPointer<tool_panel::PartColumn> sessions_;  // the rows, while the listing has any
  bool sessions_kept_focus_ = true;
};

}  // namespace korvane::tmux

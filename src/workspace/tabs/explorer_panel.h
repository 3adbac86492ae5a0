#pragma once

// What the workspace asks of an explorer (an SFTP tab, or the Files tool's explorer of a
// remote terminal): the explorer panel implements this, and the workspace keeps every
// explorer in its explorers table under the explorer's tab id.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/actions/payloads.h"
#include "hosts/model/records.h"
#include "ssh/prompt.h"

namespace korvane::workspace {

enum class ExplorerConnection : std::uint8_t { NotConnected = 0, Connecting = 1, Connected = 2 };

// The file an explorer command points at: a path on the host, or on this computer.
struct FileTarget {
  bool remote = true;
  std::string path;
  bool operator==(const FileTarget&) const = default;
};

enum class PreviewKind : std::uint8_t { Image, Markdown };
struct PreviewTarget {
  FileTarget file;
  PreviewKind kind = PreviewKind::Image;
};

// What an explorer reports to the workspace.
namespace explorer_event {
// A question of the connection numbered `connection`; the answer goes back through
// ExplorerPanel::answer_question with the request id.
struct Question {
  std::uint64_t connection = 0;
  std::uint64_t request = 0;
  ssh::ConnectionPrompt question;
};
// The connection state or number changed: questions of earlier connections are stale.
struct ConnectionChanged {};
}  // namespace explorer_event
using ExplorerEvent = std::variant<explorer_event::Question, explorer_event::ConnectionChanged>;

class ExplorerPanel : public QWidget {
 public:
  using QWidget::QWidget;

  virtual hosts::Id host_id() const = 0;
  virtual QString tab_title() const = 0;
  // The widget that takes the explorer's keyboard input; the explorer holds the focus
  // while it or a child of it has it.
  virtual QWidget* focus_target() = 0;
  // Taken from a counter each time the explorer starts its connection.
  virtual std::uint64_t connection_number() const = 0;
  virtual ExplorerConnection connection_state() const = 0;
  // Set for the Files tool's explorers, clear for SFTP tabs.
  virtual bool files_tool() const = 0;
  virtual bool sync_browsing() const = 0;
  // The notice its remote pane holds ("SFTP disconnected"), else its local pane's; none
  // when neither holds one.
  virtual std::optional<QString> status_problem() const { return std::nullopt; }
  // The file to act on: `path`, else the pane's current entry; none for no entry, a
  // folder or "..".
  virtual std::optional<FileTarget> action_target(app::PaneSide side, const std::optional<std::string>& path) const = 0;
  virtual std::optional<PreviewTarget> preview_target(app::PaneSide side,
                                                      const std::optional<std::string>& path) const = 0;
  // The explorer's own handling of a command.
  virtual void run_explorer_action(const app::ExplorerCommand& command) = 0;
  // Closes the find-files window when one is open.
  virtual void close_find_window() = 0;
  // Sends the answer to the SFTP worker; dropped when the worker has ended.
  virtual void answer_question(std::uint64_t request, ssh::PromptAnswer answer) = 0;

  // What the dock shows for the explorer's tab.
  virtual QWidget* build_tab_title(QWidget* parent) { return new QLabel(tab_title(), parent); }
  // True when closing waits for the user's word (unfinished transfers); the explorer
  // then sends its own Close and runs `after_stop`. `detail` goes before the question's
  // own text.
  virtual bool ask_before_close(const std::optional<std::string>& detail, std::function<void()> after_stop) {
    (void)detail;
    (void)after_stop;
    return false;
  }
  // A transfer of its queue has not finished.
  virtual bool has_unfinished_transfers() const { return false; }
  // Ends the explorer's worker (quit, or its terminal went); the panel stays.
  virtual void shut_down() {}

  // Set by the workspace when it takes the explorer in.
  std::function<void(const ExplorerEvent&)> on_tab_event;
  // The tab's header shows something new (title, connection state).
  std::function<void()> on_tab_changed;
  // The server offers only algorithms that the host's settings can switch on.
  std::function<void()> on_legacy_offer;
};

}  // namespace korvane::workspace

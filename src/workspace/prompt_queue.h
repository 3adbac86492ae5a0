#pragma once

// The questions that background connections ask the user (logins, host keys), one on
// screen at a time. A question waits at least 40 ms, and while another is shown, a
// dialog is open or the app is locked; each answer goes back only to the connection
// that asked, and questions whose asker went away are dropped (the one on screen is
// answered Cancel and its dialog closed). Stale askers are told apart by identity: an
// explorer's connection number, a forward's run number. UI thread only.

#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "hosts/model/records.h"
#include "ssh/prompt.h"

class QObject;

namespace korvane::workspace {

enum class PromptOriginKind : std::uint8_t { Terminal = 0, Explorer = 1, Forward = 2 };

struct PromptOrigin {
  PromptOriginKind kind = PromptOriginKind::Terminal;
  std::uint64_t key = 0;         // the tab id, or the forward's id
  std::uint64_t connection = 0;  // explorers and forwards only
  // A terminal is matched on its tab alone.
  bool operator==(const PromptOrigin& o) const {
    return kind == o.kind && key == o.key && (kind == PromptOriginKind::Terminal || connection == o.connection);
  }
};

struct QueuedPrompt {
  PromptOrigin origin;
  hosts::Id host_id = 0;
  ssh::ConnectionPrompt question;
  std::uint64_t request_id = 0;
};

struct ShownPrompt {
  PromptOrigin origin;
  hosts::Id host_id = 0;
  std::uint64_t request_id = 0;
};

class PromptQueue {
 public:
  struct Hooks {
    // Whether the asker is still there (a terminal in its table, an explorer on that
    // connection, a forward active on that run).
    std::function<bool(const PromptOrigin&)> asker_present;
    // No dialog open and the app not locked.
    std::function<bool()> may_show;
    // Opens the question's dialog, whose every way out calls submit().
    std::function<void(const QueuedPrompt&)> show;
    std::function<void(const PromptOrigin&, std::uint64_t request_id, ssh::PromptAnswer answer)> deliver;
    // Closes the top-most dialog: the question's, since nothing else was open.
    std::function<void()> close_dialog;
  };

  // The show tasks end with `owner`.
  PromptQueue(Hooks hooks, QObject* owner);

  void queue(PromptOrigin origin, hosts::Id host_id, ssh::ConnectionPrompt question, std::uint64_t request_id);
  // The dialog's answer; dropped unless its question is the one on screen.
  void submit(const PromptOrigin& origin, std::uint64_t request_id, ssh::PromptAnswer answer);
  // Drops the origin's questions and cancels the one on screen when it is the origin's.
  void cancel(const PromptOrigin& origin);
  // Drops a forward's questions but those of the run to keep.
  void drop_forward(std::uint64_t forward_id, std::optional<std::uint64_t> keep_run);
  // Drops the questions of tabs on a host (a temporary host that is being forgotten).
  void drop_host(hosts::Id host_id);
  // After an explorer reconnected: its questions of older connections go.
  void prune_explorer(std::uint64_t tab_id, std::uint64_t current_connection);

  // One show attempt; true when nothing is left for this task to do.
  bool try_show();

  const std::deque<QueuedPrompt>& queued() const { return queue_; }
  const std::optional<ShownPrompt>& shown() const { return shown_; }

  static constexpr int kShowDelayMs = 40;

 private:
  void show_next();
  void schedule();

  Hooks hooks_;
  QPointer<QObject> owner_;
  std::deque<QueuedPrompt> queue_;
  std::optional<ShownPrompt> shown_;
};

}  // namespace korvane::workspace

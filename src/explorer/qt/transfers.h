#pragma once

// An explorer's transfers: the commands that open the confirmation (a pane's
// selection, drops, the chooser, the clipboard), the queue that hands the worker one
// batch at a time and takes its progress (the last snapshot of each pass of the event
// loop wins), the stop, resume, discard and remove buttons, and the batch's questions,
// each shown once the window has no other dialog open.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/actions/payloads.h"
#include "explorer/formats.h"
#include "explorer/transfer_queue.h"
#include "sftp/local_file_system.h"
#include "sftp/transport.h"
#include "shared/dialog.h"
#include "shared/modal_wait.h"
#include "ssh/sftp/requests.h"

class QMimeData;
class QTimer;
class QWidget;

namespace korvane::explorer::qt {

class FilePane;
class TransferQueueView;

struct TransfersSetup {
  FilePane* local = nullptr;
  FilePane* remote = nullptr;
  TransferQueueView* view = nullptr;
  std::string endpoint;
  // False once the worker has ended.
  std::function<bool(ssh::sftp::SftpRequest)> send;
  std::function<bool()> connected;
  // Sends a command back through the window's actions; with a connection number, only
  // while the explorer still has that connection.
  std::function<void(app::ExplorerCommand, std::optional<std::uint64_t>)> dispatch;
  std::function<std::uint64_t()> connection_number;
  // The queue's summary, or whether a reconnect may start, changed (the tab shows both).
  std::function<void()> indicator_changed;
  std::function<FileSizeFormat()> size_format;
};

class Transfers : public QObject {
 public:
  explicit Transfers(TransfersSetup setup, QWidget* window_of);

  // True when the command was one of the transfers' and has been carried out.
  bool run_command(const app::ExplorerCommand& command);
  void on_message(const sftp::ExplorerMessage& message);

  const TransferQueue& queue() const { return queue_; }
  bool batch_in_flight() const { return in_flight_; }
  // The queue's own summary, as its header shows it.
  std::optional<TransferIndicator> indicator() const;
  // The summary on the explorer's tab: a run's end goes once the user has seen it.
  std::optional<TransferIndicator> tab_indicator() const;
  bool has_unfinished() const { return queue_.unfinished_count() > 0; }
  // A new connection would lose the batch the worker holds: not while one is with it,
  // nor while a stopped one waits (its Resume reconnects).
  bool may_reconnect() const { return !in_flight_ && !queue_.current_stopped(); }
  bool current_stopped() const { return queue_.current_stopped(); }
  // The user has seen how the last run ended: its result leaves the tab's indicator.
  // Nothing while some entry is unfinished.
  void acknowledge_finished();

 private:
  friend struct TransfersWatch;  // the tests' look at its question (testing/)
  QWidget* window() const;
  void open_dialog(TransferKind kind, std::vector<std::string> sources, std::string proposed);
  void transfer_selection(app::PaneSide side);
  void choose_upload();
  void paste_upload();
  void queue_job(TransferJob job);
  void start_next();
  void take_snapshot();
  void ask_question();
  void end_batch();
  void refresh();
  void notify_error(const std::string& text);
  void send_back(app::ExplorerCommand c, std::optional<std::uint64_t> connection = std::nullopt);
  std::uint64_t connection() const;

  TransfersSetup s_;
  QWidget* owner_;
  TransferQueue queue_;
  bool in_flight_ = false;
  std::optional<sftp::message::Question> question_;
  std::optional<sftp::message::Snapshot> latest_;     // waits for the next pass
  std::optional<std::string> failure_;                // of the batch in flight
  std::optional<std::uint64_t> batch_id_;             // the entry of the batch in flight
  std::optional<TransferIndicator> shown_indicator_;  // the tab's, as last told
  std::optional<std::uint64_t> seen_group_;           // the run whose end the user has seen
  bool shown_may_reconnect_ = true;
  QPointer<shared::Dialog> question_dialog_;
  QPointer<shared::Dialog> confirm_dialog_;  // closes when the connection goes
  QTimer* snapshot_timer_;
  // A question that waits behind another open dialog is asked once that dialog hides or is
  // destroyed.
  shared::ModalWait modal_wait_{[this] { ask_question(); }};
};

// The local paths a clipboard holds: its "file:" URLs, or the file manager's copied files.
std::vector<std::string> clipboard_file_paths(const QMimeData& data);

}  // namespace korvane::explorer::qt

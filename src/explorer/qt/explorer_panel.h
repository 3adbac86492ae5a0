#pragma once

// One explorer: a pane of this computer's files and a pane of the host's, the link to
// its SFTP worker, and the commands of both panes. It is an SFTP tab (both panes, a
// connection of its own) or a Files tool, which shows one pane: the host's over its
// terminal's connection, or this computer's for a local terminal (no worker at all).
// Every control sends an explorer command that comes back through run_command.

#include <QWidget>
#include <chrono>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/actions/payloads.h"
#include "explorer/file_location.h"
#include "explorer/pane_state.h"
#include "explorer/sync_browsing.h"
#include "hosts/model/records.h"
#include "sftp/local_file_system.h"
#include "sftp/transport.h"
#include "ssh/prompt.h"
#include "ssh/sftp/request_tasks.h"
#include "ssh/sftp/worker.h"

class QSplitter;

namespace korvane::host {
class HostStore;
}
namespace korvane::settings {
struct AppContext;
}

namespace korvane::explorer::qt {

class ExternalOpen;
class FilePane;
class FindLink;
class FindWindow;
class FileEdit;
class RemoteLink;
class Transfers;
class TransferQueueView;

enum class ExplorerKind : std::uint8_t { SftpTab = 0, RemoteFilesTool = 1, LocalFilesTool = 2 };

// Builds the request of one connection attempt (each reconnect asks again, so a changed
// host record or typed secret is taken up).
using ConnectFactory = std::function<std::unique_ptr<ssh::sftp::SftpConnectRequest>()>;

struct ExplorerSetup {
  ExplorerKind kind = ExplorerKind::SftpTab;
  std::uint64_t explorer_id = 0;
  hosts::Host host;          // a copy as it was when the explorer opened
  std::string local_folder;  // where the local pane starts
  std::shared_ptr<const sftp::LocalFileSystem> local_files;
  ConnectFactory connect;  // none for a local Files tool
  ssh::sftp::WorkerOptions options;
  bool remote_first = false;                // the remote pane on the left, until the context says
  host::HostStore* store = nullptr;         // the bookmarks; outlives the explorer
  settings::AppContext* context = nullptr;  // the app-wide pane values, when there are any
};

class ExplorerPanel : public QWidget {
 public:
  explicit ExplorerPanel(ExplorerSetup setup, QWidget* parent = nullptr);
  // Stops the worker and joins its thread.
  ~ExplorerPanel() override;

  ExplorerKind kind() const { return kind_; }
  std::uint64_t explorer_id() const { return explorer_id_; }
  const hosts::Host& host() const { return host_; }
  bool single_pane() const { return kind_ != ExplorerKind::SftpTab; }
  // The custom title, else the host's name and " · SFTP".
  QString title() const;
  void set_custom_title(std::optional<QString> title);
  const std::optional<QString>& custom_title() const { return custom_title_; }

  // A tab's remote pane on the left, or on the right.
  void set_remote_first(bool remote_first);
  FilePane& local_pane() const { return *local_; }
  FilePane& remote_pane() const { return *remote_; }
  // The list of the pane that was active last, or the queue when it was.
  QWidget* focus_target() const;
  bool remote_active() const { return remote_active_; }

  ConnectionState connection_state() const { return state_; }
  // Grows at each connection attempt; what was asked under an older one is stale.
  std::uint64_t connection_number() const;
  // The last round trip of this connection; its round_trip is empty when that ping timed
  // out. None before the first ping and once the connection is lost.
  const std::optional<sftp::message::Latency>& latency() const { return latency_; }
  bool sync_browsing() const { return sync_.on(); }
  // None for a local Files tool.
  Transfers* transfers() const { return transfers_; }

  // The explorer's handling of one command of its panes, toolbars, menus and dialogs.
  void run_command(const app::ExplorerCommand& command);
  // A new connection over a new worker; nothing for a local Files tool.
  void reconnect();
  // The connection it holds is going (its terminal connected again): it reconnects once it
  // learns so, which may come after the terminal's own news.
  void reconnect_once_lost() { reconnect_once_lost_ = true; }
  // Whether `reconnect` would start one now: not while connecting, while a batch is handed
  // to the worker, or while the current batch is stopped (its Resume reconnects).
  bool may_reconnect() const;
  // Sends the answer of a connection question; dropped once the worker has ended.
  void answer_prompt(std::uint64_t request, ssh::PromptAnswer answer);
  // Sends Shutdown and joins the worker (quit, or the terminal went).
  void shut_down();
  // A remote terminal's Files tool: whether it follows its shell's folder.
  void set_following(bool on);
  bool following() const;
  // The shell went to `folder`: the remote pane goes there, once connected.
  void follow_directory(std::string folder);

  // The find-files window of this explorer, while one is open.
  FindWindow* find_window() const;
  // Closes it (the app lock engages).
  void close_find_window();

  // Opening and writing files, and the copies open in outside programs.
  FileEdit& file_edit() const { return *edit_; }
  ExternalOpen& external_open() const { return *external_; }

  // A connection question, with the number of the connection that asked.
  std::function<void(std::uint64_t connection, std::uint64_t request, const ssh::ConnectionPrompt&)> on_prompt;
  // The connection state, its number, the latency or the title changed.
  std::function<void()> on_changed;
  // The server offers only algorithms the host's settings can switch on.
  std::function<void()> on_legacy_offer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct ExplorerPanelWatch;  // the tests' look at its transfer queue (testing/)
  FilePane* pane_of(app::PaneSide side) const;
  bool side_shown(app::PaneSide side) const;
  void navigate(FilePane& pane, std::string path, NavigationKind kind);
  void on_message(const sftp::ExplorerMessage& message);
  void set_state(ConnectionState state);
  // `connection`: the attempt a dialog or notice was opened for; the workspace drops the
  // command once the explorer has connected anew.
  void dispatch_command(app::ExplorerCommand command, std::optional<std::uint64_t> connection = std::nullopt);
  void handle_command(const app::ExplorerCommand& command);
  // The finished transfers count as seen while the explorer holds the focus.
  void acknowledge_transfers();
  void open_name_dialog(FilePane& pane, const app::ExplorerCommand& command);
  void open_delete_dialog(FilePane& pane);
  void open_properties_dialog(FilePane& pane);
  void open_folder_dialog(FilePane& pane);
  void run_operation(FilePane& pane, const app::ExplorerCommand& command);
  void show_lost(const std::string& reason);
  void tell_failed_reconnect();
  void focus_section(bool back);
  void changed();
  void set_sync(bool on);
  // Turns sync browsing off and shows the reason as a warning; does nothing while it is
  // off already.
  void turn_off_sync(const QString& reason);
  // The pane's home, and with sync browsing the other pane's own home too.
  void go_home(FilePane& pane);
  void on_pane_loaded(FilePane& pane, bool failed);
  void apply_sync_step(SyncStep step);
  void ask_create_matching(bool remote, std::string path, const std::string& error);
  // The question's "Create folder": made and opened when sync browsing is still on, the side
  // connected and its pane free; else sync browsing goes off, saying why.
  void create_matching(bool remote, const std::string& path);
  void reveal_remote(const std::string& path);
  void delete_found(const std::vector<std::string>& paths);
  void build_transfers(QWidget* panes, settings::AppContext* context);
  void build_file_opening();
  bool run_open_command(FilePane& pane, const app::ExplorerCommand& command);
  bool reopens_busy_copy(const app::ExplorerCommand& command) const;
  void ask_open_outside(const FileLocation& location);

  ExplorerKind kind_;
  std::uint64_t explorer_id_;
  hosts::Host host_;
  std::optional<QString> custom_title_;
  std::shared_ptr<const sftp::LocalFileSystem> local_files_;
  ConnectFactory connect_;
  ssh::sftp::WorkerOptions options_;
  host::HostStore* store_;
  FilePane* local_ = nullptr;
  FilePane* remote_ = nullptr;
  QSplitter* panes_ = nullptr;
  std::unique_ptr<RemoteLink> link_;
  std::unique_ptr<FindLink> find_;
  std::optional<std::string> pending_follow_;  // reported while not connected
  bool reconnect_once_lost_ = false;
  // The connection was started again (a reconnect), and its last notice was that it could not
  // be made: the lost-connection question then says the reconnect failed.
  bool restarted_ = false;
  bool connect_failed_ = false;
  // A reconnect was started and has not yet connected or failed: its failure is told at once.
  bool reconnect_pending_ = false;
  TransferQueueView* queue_view_ = nullptr;
  Transfers* transfers_ = nullptr;
  FileEdit* edit_ = nullptr;
  ExternalOpen* external_ = nullptr;
  settings::AppContext* context_ = nullptr;
  std::optional<std::uint64_t> layout_observer_;
  std::optional<std::uint64_t> size_observer_;
  std::optional<std::uint64_t> icon_observer_;
  ConnectionState state_ = ConnectionState::NotConnected;
  std::optional<sftp::message::Latency> latency_;
  bool remote_active_ = true;
  bool queue_active_ = false;
  SyncBrowsing sync_{false};
  // By side (local, remote): the folder each pane showed last, and the kinds of the
  // loads started here by generation (a load of the link's own is a reload).
  std::array<std::string, 2> shown_;
  std::array<std::map<std::uint64_t, NavigationKind>, 2> load_kinds_;
  bool user_move_ = false;  // the command carried out now is a move to repeat
  // Local operations running, per pane: one at a time.
};

// The operation a RunPaneOperation command asks of the folder `folder` of its side.
std::optional<ssh::sftp::FileOperation> pane_operation(const app::ExplorerCommand& command, const std::string& folder);

}  // namespace korvane::explorer::qt

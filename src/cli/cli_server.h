#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/instance_socket.h"
#include "cli/request.h"
#include "cli/usage_marks.h"
#include "cli/request_pool.h"
#include "cli/terminal_runs.h"

namespace korvane::cli {

struct CliConnection;

// The server of a data folder's instance socket: one thread ("korvane-cli") that accepts
// every connection, up to 256 at once, each with one request that must arrive within 5 s.
// It answers activations, refusals and the listings itself; a request that waits on
// remote work goes to one of at most 32 request threads (RequestPool). Only this user's
// processes are served. Dropping the server stops it.
class CliServer {
 public:
  // `on_activate` runs on the server thread whenever an activation was queued; it
  // should only hand over to the UI thread. `lock_path` is the data folder's instance
  // lock: while another live process holds it, or serves the name, the start fails with
  // the kind AddressInUse and the text of "cli.server.another_app".
  static std::expected<std::unique_ptr<CliServer>, SocketError> start(const std::filesystem::path& socket_path,
                                                                      const std::filesystem::path& lock_path,
                                                                      std::function<void()> on_activate);
  CliServer(const CliServer&) = delete;
  CliServer& operator=(const CliServer&) = delete;
  ~CliServer();

  // The workspace's backend, which the server's threads use from their next request on.
  void set_backend(std::shared_ptr<CliBackend> backend);
  // Whether requests beside "activate" may be served now; `held_by_lock` when only the
  // app's lock keeps them back, which the refusals tell.
  void set_serving(bool serving, bool held_by_lock = false);
  bool serving() const;
  bool held_by_lock() const;
  // The lists the listings and remote operations read from now on; build them before,
  // with no lock of the server held.
  void set_lists(std::vector<CliHostEntry> hosts, std::vector<CliCredentialEntry> credentials);

  // Runs on a request thread after each queued change; should only post to the UI thread.
  void set_change_waker(std::function<void()> waker);
  // The oldest waiting change, for the UI thread to make and answer. While the server may
  // not serve, a change taken is answered "not_enabled" here and none is given.
  std::optional<PendingChange> take_pending_change();

  // Where the backend queues commands for a host's open terminal.
  std::shared_ptr<CliTerminalRunQueue> terminal_runs() const;
  // The oldest waiting terminal run, for the UI thread to begin. While the server may not
  // serve, a run taken is refused as not connected here and none is given.
  std::optional<PendingTerminalRun> take_pending_terminal_run();

  // The marks of the requests served, which the UI side takes and counts.
  CliUsageMarks& usage_marks() const;

  // The activations received since the last take; none when there were none.
  std::optional<std::vector<startup::OpenLink>> take_launch_requests();

 private:
  friend struct CliServerWatch;  // the tests' look at its socket (testing/)
  friend struct CliChangeLimit;  // the tests' shorter wait for a change (testing/)
  CliServer(InstanceListener listener, UniqueFd stop_event, std::shared_ptr<CliServerState> state);
  void serve_loop();
  void accept_connection(std::vector<CliConnection>& connections);

  InstanceListener listener_;
  UniqueFd stop_event_;
  std::shared_ptr<CliServerState> state_;
  std::unique_ptr<RequestPool> pool_;
  std::thread serve_thread_;
};

}  // namespace korvane::cli

#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "cli/cli_backend.h"
#include "cli/changes.h"
#include "cli/terminal_runs.h"
#include "cli/codec.h"
#include "cli/listing.h"
#include "cli/open_link_json.h"
#include "cli/usage_marks.h"

namespace korvane::cli {

// What the server shares with its connection threads.
struct CliServerState {
  std::mutex launch_mutex;
  // Absent when nothing was asked. When present, even empty, the window comes forward and
  // then opens each one.
  std::optional<std::vector<OpenLink>> launch_requests;
  // Runs on the connection thread after an activation was queued; set before the start.
  std::function<void()> on_activate;

  // What the workspace hands over, replaced under this lock.
  std::shared_mutex backend_mutex;
  std::shared_ptr<CliBackend> backend;
  // The external command line is on, and the app lock is open or lets it serve.
  bool serving = false;
  // Not serving only because the app is locked: the refusal says so.
  bool held_by_lock = false;

  // The lists the listings and remote operations read, replaced whole by the workspace.
  std::shared_mutex hosts_mutex;
  std::vector<CliHostEntry> hosts;
  std::shared_mutex credentials_mutex;
  std::vector<CliCredentialEntry> credentials;

  // Changes of hosts, made on the UI thread.
  CliChangeQueue changes;
  // Commands for open terminals, begun on the UI thread; shared with the backend.
  std::shared_ptr<CliTerminalRunQueue> terminal_runs = std::make_shared<CliTerminalRunQueue>();
  // One per request past every check, for the UI to count.
  CliUsageMarks usage_marks;
};

// The refusal of a server that is turned off, or that the app's lock holds back: one code
// for scripts, the text telling which.
std::string not_enabled_reply(bool held_by_lock = false);

// Puts new lists in place; the old ones are let go outside the locks.
void replace_cli_lists(CliServerState& state, std::vector<CliHostEntry> hosts,
                       std::vector<CliCredentialEntry> credentials);

// A request past every check, with the backend it is served with.
struct AdmittedRequest {
  Request request;
  std::shared_ptr<CliBackend> backend;
};

// The checks of one request frame's payload, in their order. "activate" is served before
// any other check; while the server may not serve, every other request is refused as
// "not_enabled". Gives the reply (compact JSON) when the request ends here, else the
// request to serve.
std::variant<std::string, AdmittedRequest> admit_cli_request(std::string_view payload, CliServerState& state);

// Whether the server thread answers the admitted request itself: it waits on nothing.
bool answered_at_once(const AdmittedRequest& admitted);

// The reply to an admitted request; a request it has no handler for is "unsupported".
// Output of a remote command goes to `output` as it comes; the listings write none.
std::string serve_cli_request(AdmittedRequest admitted, CliServerState& state, CliOutput* output = nullptr);

// Takes the queued activations whole, leaving none.
std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state);

}  // namespace korvane::cli

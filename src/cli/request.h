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
#include <vector>

#include "base/secure.h"
#include "cli/cli_backend.h"
#include "cli/codec.h"
#include "cli/open_link_json.h"

namespace korvane::cli {

// What the server shares with its connection threads.
struct CliServerState {
  std::mutex launch_mutex;
  // Absent: nothing asked. Present, maybe empty: bring the window forward, then open each.
  std::optional<std::vector<OpenLink>> launch_requests;
  // Runs on the connection thread after an activation was queued; set before the start.
  std::function<void()> on_activate;

  // What the workspace hands over, replaced under this lock.
  std::shared_mutex backend_mutex;
  std::shared_ptr<CliBackend> backend;
  // The external command line is on, and the app lock is open or lets it serve.
  bool serving = false;
};

// The reply (compact JSON) to one request frame's payload. "activate" is served before
// any other check; while the server may not serve, every other request is refused as
// "not_enabled"; while it may, a request it has no handler for is "unsupported".
std::string handle_cli_request(std::string_view payload, CliServerState& state);

// Takes the queued activations whole, leaving none.
std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state);

}  // namespace korvane::cli

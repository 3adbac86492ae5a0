#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/open_link_json.h"

namespace korvane::cli {

inline constexpr std::uint32_t kProtocolVersion = 2;

// The request a second start sends: {"version":2,"request":{"type":"activate"[,"open":{...}]}}.
std::string encode_activate_request(const std::optional<OpenLink>& open);

// What the server shares with its connection threads.
struct CliServerState {
  std::mutex launch_mutex;
  // Absent: nothing asked. Present, maybe empty: bring the window forward, then open each.
  std::optional<std::vector<OpenLink>> launch_requests;
  // Runs on the connection thread after an activation was queued; set before the start.
  std::function<void()> on_activate;
};

// The reply (compact JSON) to one request frame's payload. "activate" is served before
// any other check; the rest of the companion's requests are refused until the
// workspace provides them.
std::string handle_cli_request(std::string_view payload, CliServerState& state);

// Takes the queued activations whole, leaving none.
std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state);

}  // namespace korvane::cli

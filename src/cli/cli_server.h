#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/instance_socket.h"
#include "cli/request.h"

namespace korvane::cli {

// The server of a data folder's instance socket: one accept thread ("korvane-cli") and
// one thread per connection ("korvane-cli-request"), each serving one request. Only
// this user's processes are served. Dropping the server stops it.
class CliServer {
 public:
  // `on_activate` runs on a connection thread whenever an activation was queued; it
  // should only hand over to the UI thread. A name that another live process serves
  // fails with the kind AddressInUse and the text of "cli.server.another_app".
  static std::expected<std::unique_ptr<CliServer>, SocketError> start(const std::filesystem::path& socket_path,
                                                                      std::function<void()> on_activate);
  CliServer(const CliServer&) = delete;
  CliServer& operator=(const CliServer&) = delete;
  ~CliServer();

  // The activations received since the last take; none when there were none.
  std::optional<std::vector<startup::OpenLink>> take_launch_requests();
  const std::filesystem::path& socket_path() const { return listener_.path(); }

 private:
  CliServer(InstanceListener listener, UniqueFd stop_event, std::shared_ptr<CliServerState> state);
  void accept_loop();

  InstanceListener listener_;
  UniqueFd stop_event_;
  std::shared_ptr<CliServerState> state_;
  std::thread accept_thread_;
};

}  // namespace korvane::cli

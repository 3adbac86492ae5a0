#pragma once

// The start of an SFTP client: on an SSH connection of its own made from a plan,
// or on a stream that a channel source hands over; then the home folder, and the
// new client becomes the engine's current one.

#include <asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/watch.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/timed_step.h"
#include "ssh/sftp/channel_source.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/engine.h"

namespace korvane::ssh::sftp {

struct PlanSource {
  ConnectPlan plan;
};
struct ChannelSource {
  std::string endpoint;
  std::shared_ptr<SftpChannelSource> source;
};

// One explorer's connection; every start and reconnect is made from it.
struct SftpConnectRequest {
  ConnectRequest context;
  std::string endpoint;  // "user@address:port"
  std::filesystem::path upload_resume_folder;
  std::filesystem::path download_resume_folder;
  std::variant<PlanSource, ChannelSource> source;
};

struct StartLimits {
  std::chrono::steady_clock::duration start = std::chrono::seconds(15);  // from the connection's readiness
  SessionSettings session;
  Timings timings;
};

// The whole start of a worker's connection: Connecting, the connect raced against
// any change of `stop`, the home folder, the install, Connected.
asio::awaitable<Result<SharedClient>> start_sftp_session(const SftpConnectRequest& request,
                                                         std::shared_ptr<Prompter> handler, SftpEngine& engine,
                                                         base::CancelReceiver stop, StartLimits limits = {});

// A client on a connection of its own; the plan is copied for this attempt.
asio::awaitable<Result<SharedClient>> connect_sftp_client(ConnectRequest context, ConnectPlan plan,
                                                          std::shared_ptr<Prompter> handler, StartLimits limits);
// A client on a stream from `source`.
asio::awaitable<Result<SharedClient>> start_sftp_on_channel(std::shared_ptr<SftpChannelSource> source,
                                                            StartLimits limits);

// The endpoint text of a plan: user, "@", address, ":", port.
std::string sftp_endpoint(const ConnectPlan& plan);

}  // namespace korvane::ssh::sftp

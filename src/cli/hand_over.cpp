#include "cli/hand_over.h"

#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "app/startup/instance_id.h"
#include "base/thread_name.h"
#include "cli/frame.h"
#include "cli/instance_socket.h"
#include "cli/codec.h"

namespace korvane::cli {
namespace {

using Outcome = std::expected<void, std::string>;

Outcome exchange(int fd, const std::optional<startup::OpenLink>& open) {
  const base::SecretString request = encode_activate_request(open);
  if (auto written = write_cli_json_frame(fd, request.view()); !written)
    return std::unexpected(written.error().message);
  FrameReader reader(fd);
  // Any answer, even a clean close, means the instance took the request.
  if (auto answer = reader.read_frame(); !answer) return std::unexpected(answer.error().message);
  return {};
}

void report(const char* what) {
  std::fprintf(stderr, "korvane: %s\n", what);
}

// Sends on its own thread and waits at most 2 s; the request is wiped when done.
void hand_over(UniqueFd connection, std::optional<startup::OpenLink> open) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> answer = promise->get_future();
  try {
    // Detached: it holds the connection, the request and the promise by value, and this
    // start ends once the 2 s are up, answered or not.
    std::thread([fd = std::move(connection), open = std::move(open), promise]() mutable {
      base::set_thread_name("activate");
      Outcome outcome = exchange(fd.get(), open);
      startup::wipe_url(open);
      promise->set_value(std::move(outcome));
    }).detach();
    startup::wipe_url(open);  // moved from; a short text stays in the object
  } catch (const std::system_error& e) {
    startup::wipe_url(open);
    std::fprintf(stderr, "korvane: could not hand the request to the running instance: %s\n", e.what());
    return;
  }
  if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    report("the running instance did not answer within 2 seconds; the request may not have been opened");
  } else if (auto outcome = answer.get(); !outcome) {
    std::fprintf(stderr, "korvane: the running instance did not take the request: %s\n", outcome.error().c_str());
  }
}

}  // namespace

bool forward_to_running_instance(const std::string& socket_path, std::optional<startup::OpenLink> open) {
  auto connection = connect_instance_socket(socket_path);
  if (!connection) return false;
  hand_over(std::move(*connection), std::move(open));
  return true;
}

std::vector<std::string> instance_sockets_of(const std::filesystem::path& data_dir) {
  std::vector<std::string> sockets{startup::instance_pipe_name(data_dir)};
  const auto recorded = locked_instance_socket(startup::instance_lock_path(data_dir));
  if (recorded && recorded->string() != sockets.front()) sockets.push_back(recorded->string());
  return sockets;
}

std::expected<UniqueFd, SocketError> connect_instance_of(const std::filesystem::path& data_dir) {
  const std::vector<std::string> sockets = instance_sockets_of(data_dir);
  auto connection = connect_instance_socket(sockets.front());
  for (std::size_t k = 1; !connection && k < sockets.size(); ++k) connection = connect_instance_socket(sockets[k]);
  return connection;
}

InstanceClaim claim_instance(const std::filesystem::path& data_dir, const std::optional<startup::OpenLink>& open) {
  const std::filesystem::path lock_path = startup::instance_lock_path(data_dir);
  const std::string socket_path = startup::instance_pipe_name(data_dir);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto lock = InstanceLock::acquire(lock_path, socket_path);
    if (lock) {
      keep_claimed_lock(std::move(*lock));
      return InstanceClaim::Ours;
    }
    for (const std::string& socket : instance_sockets_of(data_dir))
      if (forward_to_running_instance(socket, open)) return InstanceClaim::HandedOver;
    if (lock.error().kind != SocketError::Kind::AddressInUse) return InstanceClaim::Unclaimed;
    // The holder is starting and does not listen yet, or has just ended. Neither gives an
    // event to wait on (a lock's release wakes nobody, and a killed holder says nothing), so
    // this start looks again every 50 ms, for at most 10 s.
    if (std::chrono::steady_clock::now() >= give_up) {
      report("another start holds this data folder but does not answer");
      return InstanceClaim::Unclaimed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace korvane::cli

#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/open_link.h"
#include "cli/instance_socket.h"

namespace korvane::cli {

// Hands the launch request to the instance that serves `socket_path`. False when no
// trusted instance could be reached (then this process starts its own window); true
// once one was, whatever the exchange then gives. Sends on the thread
// "korvane-activate" and waits at most 2 s; a request that gets no answer is reported
// on standard error, not dropped silently.
bool forward_to_running_instance(const std::string& socket_path, std::optional<startup::OpenLink> open);

// The sockets where the instance of `data_dir` may listen: first the one this process
// would use, then the one that the holder of the folder's lock recorded (a start whose
// socket folder differs, as with and without XDG_RUNTIME_DIR).
std::vector<std::string> instance_sockets_of(const std::filesystem::path& data_dir);

// Connects to the instance of `data_dir` at the first of its sockets that answers; the
// korvane command finds the app this way.
std::expected<UniqueFd, SocketError> connect_instance_of(const std::filesystem::path& data_dir);

enum class InstanceClaim {
  Ours,        // this process holds the data folder's lock: it is the instance
  HandedOver,  // the running instance took the request; this process ends
  Unclaimed,   // neither (a folder it cannot write, a holder that never answers): the window says why
};

// Decides at start whether this process is the instance of `data_dir`. The folder's lock
// is taken first, as the one atomic step, so that of starts at the same moment exactly one
// goes on; one that finds the lock held hands its request over, waiting up to 10 s for the
// holder to listen; it hands over with forward_to_running_instance at each of the
// folder's sockets.
InstanceClaim claim_instance(const std::filesystem::path& data_dir, const std::optional<startup::OpenLink>& open);

}  // namespace korvane::cli

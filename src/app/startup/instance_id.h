#pragma once

#include <filesystem>
#include <string>

namespace korvane::startup {

// 16 lower-case hex digits naming the data folder: the first 8 bytes of SHA-256 over
// its absolute, normalised path as UTF-8. Letter case is kept: folders that differ only
// in case are different folders here.
std::string instance_id(const std::filesystem::path& data_dir);

// The private per-user folder of the instance sockets: $XDG_RUNTIME_DIR/korvane, else
// /tmp/korvane-<uid>. Only named here; the socket code creates and checks it.
std::filesystem::path instance_socket_dir();

// The lock that keeps one instance per data folder: "instance.lock" in the folder.
std::filesystem::path instance_lock_path(const std::filesystem::path& data_dir);

// The instance socket of a data folder: instance_socket_dir() + "korvane-cli-" + id.
std::string instance_pipe_name(const std::filesystem::path& data_dir);

}  // namespace korvane::startup

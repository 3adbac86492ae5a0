#pragma once

// What the command-line server reaches connections and secrets through. The workspace
// gives the running server one when it is built, and replaces it under the server's lock;
// the server's threads call it. The companion's remote commands and transfers join it
// with their requests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/watch.h"
#include "cli/listing.h"
#include "cli/reply.h"
#include "keychain/secret_id.h"

namespace korvane::cli {

// Where a remote command's output goes: stream 0 standard output, 1 standard error.
// False: the client is gone, so the command is abandoned.
class CliOutput {
 public:
  virtual ~CliOutput() = default;
  virtual bool write(int stream, std::string_view bytes) = 0;
  // Writes one progress reply of a transfer; false as for write.
  virtual bool progress(const reply::Progress&) { return true; }
  // Where a command in an open terminal runs, once it has begun; false as for write.
  virtual bool context(const reply::Context&) { return true; }
  // Set when the request is to end at once, as its server goes: work that may wait long
  // without writing (a quiet remote command) watches it. Null when nothing stops it.
  virtual std::shared_ptr<base::CancelSender> stop() const { return nullptr; }
};

// One file transfer of the companion, its paths checked: the local one is absolute and
// the remote one is as the SFTP server takes it.
struct CliTransfer {
  enum class Kind : std::uint8_t { Upload, Download, Sync };
  Kind kind = Kind::Upload;
  std::filesystem::path local;
  std::string remote;
  bool remove = false;  // sync: first remove what the local folder does not hold
};

class CliBackend {
 public:
  virtual ~CliBackend() = default;
  // The remote runs are given only entries with an SSH target: the request refused the others.
  // Runs the command on the host over a connection of its own, with saved secrets only;
  // gives the exit code for the reply, or the refusal.
  virtual std::expected<std::int32_t, CliError> run_cli_exec(const CliHostEntry& entry, const std::string& command,
                                                             CliOutput& output) = 0;
  // Whether a secret is saved under the key. The secret itself never leaves the backend.
  // Runs the transfer over an SFTP connection of its own, with saved secrets only;
  // progress goes to `output`.
  virtual std::expected<reply::TransferDone, CliError> run_cli_transfer(const CliHostEntry& entry,
                                                                        const CliTransfer& transfer,
                                                                        CliOutput& output) = 0;
  // Types the command into the host's open terminal tab and waits for it; its output
  // arrives on stream 0, and an empty chunk now and then while it is silent.
  virtual std::expected<std::int32_t, CliError> run_cli_in_terminal(const CliHostEntry& entry,
                                                                    const std::string& command, CliOutput& output) = 0;
  virtual std::expected<bool, std::string> has_saved_secret(const keychain::SecretId& key) = 0;
};

}  // namespace korvane::cli

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

struct SshdOptions {
  // Host key type for ssh-keygen -t ("ed25519", "rsa", "ecdsa").
  std::string host_key_type = "ed25519";
  // Lines appended to sshd_config; a later line does not override an earlier one in
  // sshd, so variants that change a default set it here and the base omits it.
  std::vector<std::string> extra_config;
  // What serves the "sftp" subsystem: "internal-sftp" or a program's path.
  std::string sftp_subsystem = "internal-sftp";
  bool password_authentication = false;
  bool kbd_interactive_authentication = false;
  // When set, sshd runs with PAM and this text as its PAM stack ("auth ...",
  // "account ..." lines), filed under a service name of its own that is removed
  // again when the server ends. Needs root.
  std::optional<std::string> pam_stack;
  // Listens on ::1 as well, on the same port.
  bool ipv6_loopback = false;
};

// A real OpenSSH server on 127.0.0.1 with an ephemeral port, its own host key, config
// and authorized key (an ed25519 key for the current user, made per run), and the
// internal SFTP server. Ended when the object dies.
class SshdServer {
 public:
  explicit SshdServer(SshdOptions options = {});
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;
  ~SshdServer();

  std::uint16_t port() const { return port_; }
  const std::string& user() const { return user_; }
  // The client's private key (no passphrase) that the server accepts.
  const std::filesystem::path& client_key() const { return client_key_; }
  // The host's public key line as in a .pub file ("ssh-ed25519 AAAA... comment").
  std::string host_public_key() const;
  const std::filesystem::path& host_key() const { return host_key_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The listening server process; each connection runs in a child of it.
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  // What sshd wrote so far, for failure messages.
  std::string log() const;
  // How many window changes the sessions asked for so far; counted only with "LogLevel
  // DEBUG1" among the options' extra config, at which the server logs each channel request.
  int window_changes() const;
  // Adds a public key line to the authorized keys.
  void authorize(const std::string& public_key_line) const;
  // Restarts the server on the same port with a newly made host key.
  void replace_host_key(const std::string& type = "ed25519");
  // Ends the listening server (the connections it serves run on); start_again() listens
  // on the same port once more.
  void stop();
  void start_again();

 private:
  void start_once(bool keep_port);
  void start();

  SshdOptions options_;
  TempDir dir_{"korvane-sshd"};
  std::uint16_t port_ = 0;
  std::string user_;
  std::filesystem::path client_key_;
  std::filesystem::path host_key_;
  std::unique_ptr<ChildProcess> process_;
  std::filesystem::path pam_file_;
};

// Makes a key pair with ssh-keygen (`type` as for -t, empty passphrase unless given).
void make_ssh_key(const std::filesystem::path& path, const std::string& type, const std::string& passphrase = "");

}  // namespace korvane::testsupport

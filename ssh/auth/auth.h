#pragma once

// User authentication on a session whose handshake and host-key check are done:
// the order of methods, the agent, key files, passwords, keyboard-interactive logins
// and one-time codes.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/secure.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/auth/otp.h"
#include "ssh/prompt.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

class SshSession;

// The server's answer to one login request.
struct LoginOutcome {
  bool success = false;
  int methods = 0;  // SSH_AUTH_METHOD_* that can continue
  bool partial = false;
};

struct PasswordState {
  std::optional<base::SecretString> pending;  // the saved password, not offered yet
  std::optional<base::SecretString> sent;     // the saved password as last offered
  std::optional<base::SecretString> typed;    // what the user typed in this login
  bool rejected = false;
};

struct OneTimeCodeState {
  enum class Key : std::uint8_t { NotLoaded, None, Loaded };
  std::optional<std::uint64_t> last_step;
  Key key_state = Key::NotLoaded;
  SecretBytes key;
  OneTimeCode one_time_code;
  std::uint32_t failures = 0;
  bool no_password = false;
};

// Asks one secret and insists on exactly one typed answer.
asio::awaitable<Result<base::SecretString>> ask_secret(ConnectionTask& task, AuthPrompt question,
                                                       const std::optional<std::string>& jump_host);

asio::awaitable<Result<LoginOutcome>> keyboard_interactive_login(
    ConnectionTask& task, SshSession& session, PasswordState* password, OneTimeCodeState* otp,
    const std::optional<std::string>& jump_host, const std::shared_ptr<keychain::SecretSource>& secrets);

asio::awaitable<Result<LoginOutcome>> agent_login(ConnectionTask& task, SshSession& session,
                                                  const AgentAddress& address);

// The key files to try: the plan's own for a key login, else the default files of
// the SSH folder.
std::expected<std::vector<std::filesystem::path>, AuthError> identity_files_to_try(
    const ConnectPlan& plan, const std::optional<std::filesystem::path>& ssh_folder);

asio::awaitable<Result<void>> authenticate(ConnectionTask& task, const std::optional<std::string>& jump_host,
                                           SshSession& session, const ConnectPlan& plan,
                                           std::shared_ptr<keychain::SecretSource> secrets,
                                           const ConnectRequest& request);

}  // namespace korvane::ssh

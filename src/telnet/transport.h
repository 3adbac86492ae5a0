#pragma once

// Telnet terminals: the telnet kind of the transport seam. The run reaches the server
// along the host's route (the SSH library's TCP, proxy and jump-host steps), speaks
// telnet over it (protocol.h), logs in automatically when the host asks for it, types
// the host's commands after login (login_rules.h), and relays bytes until the session
// ends.
//
// The run builds a single-threaded Asio runtime on the terminal's transport thread.
// Inside it a dispatcher task moves the terminal's commands into the session's inbox
// (answers to route questions go straight to the waiting question, and Close also
// cancels a route still being set up), and the session task waits on four sources:
// the server's next chunk, the prompt deadline, the login rules' deadline and the
// inbox. It alone owns the codec, the line editor and both login machines.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/target/telnet_target.h"
#include "keychain/secret_id.h"
#include "net/connect_plan.h"
#include "net/route.h"
#include "terminal/transport.h"

namespace korvane::telnet {

struct AutoLoginSettings {
  std::string user;                            // may be empty: a device that asks only for a password
  std::optional<keychain::SecretId> password;  // none: the user types it
  std::string user_prompt;                     // empty: the usual prompts
  std::string password_prompt;
};

struct LoginRuleSettings {
  std::string expect;
  std::string send;                          // an ordinary rule's text
  bool hidden = false;                       // a password rule: its text is a saved secret
  std::optional<keychain::SecretId> secret;  // where; none: not saved
};

// What the start-up fixes for every telnet connection.
struct TelnetContext {
  std::shared_ptr<keychain::SecretSource> secrets;  // the saved secrets: login and proxy passwords
  bool connect_flag = false;
  std::shared_ptr<const net::JumpStep> jumps;  // the SSH library's step through jump hosts
  // The words for a failure whose chain holds what `jumps` lent (its own SSH failures);
  // empty: net's words, which show a lent link by its text.
  std::function<std::string(const net::Error&)> describe_failure;
};

struct TelnetSettings {
  net::ConnectPlan plan;  // address, port and route; nothing of SSH's login is used
  std::optional<AutoLoginSettings> auto_login;
  std::vector<LoginRuleSettings> login_rules;
  TelnetContext context;
};

// A deep copy (the route's hops are owned).
TelnetSettings copy_settings(const TelnetSettings& settings);

// The settings of a telnet host. The login is automatic when the host has a user name
// or a password to give; `rule_secrets` are the keys of its hidden rules in order
// (hosts::login_rule_secret_keys).
TelnetSettings telnet_settings_of(const hosts::TelnetTarget& target,
                                  const std::vector<keychain::SecretId>& rule_secrets, TelnetContext context);

class TelnetTransport : public terminal::TransportFactory {
 public:
  explicit TelnetTransport(TelnetSettings settings) : settings_(std::move(settings)) {}
  std::unique_ptr<terminal::TransportRun> make_transport() override;
  const std::vector<std::string>& login_commands() const override { return no_commands_; }

 private:
  TelnetSettings settings_;
  std::vector<std::string> no_commands_;
};

}  // namespace korvane::telnet

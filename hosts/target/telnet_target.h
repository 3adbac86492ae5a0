#pragma once

// What a telnet terminal opens: apart from the store, so that telnet needs only the
// records and the net library's route, nothing of SSH.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/model/records.h"
#include "keychain/secret_id.h"
#include "net/connect_plan.h"

namespace korvane::hosts {

struct TelnetTarget {
  std::string address;
  std::uint16_t port = 23;
  std::string user;
  std::string user_prompt;  // empty: the usual prompts
  std::string pass_prompt;
  std::optional<Credential> credential;
  std::optional<keychain::SecretId> password;  // the host's own password, when it logs in with one
  net::Route route = net::DirectRoute{};
  std::vector<LoginRule> login_rules;
};

}  // namespace korvane::hosts

#pragma once

// What one connection needs: the target, its route and, for SSH, its login (a jump
// host's plan is an SSH login of its own). The hosts data builds it from a saved host;
// nothing here knows about host records.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "keychain/secret_id.h"

namespace korvane::net {

enum class AuthKind : std::uint8_t { Password = 0, NoPassword = 1, Key = 2, Agent = 3 };

struct OneTimeCode {
  std::optional<std::string> prompt;  // the host's own prompt text; absent means the usual prompts
  keychain::SecretId secret;          // the seed
};

struct ProxySettings {
  enum class Kind : std::uint8_t { Http, Socks5 };
  Kind kind = Kind::Http;
  std::string address;
  std::uint16_t port = 0;
  std::optional<std::string> user;
};

struct ConnectPlan;

// One position of a jump chain: a hop with its own plan, or the marker of a host
// that no longer exists.
struct JumpHop {
  struct Present {
    std::string name;
    std::unique_ptr<ConnectPlan> plan;
  };
  std::optional<Present> hop;  // nullopt: deleted

  bool deleted() const { return !hop.has_value(); }
};

struct DirectRoute {};
struct JumpRoute {
  std::vector<JumpHop> hops;
};
struct ProxyRoute {
  ProxySettings proxy;
};
struct ProxyCommandRoute {
  std::string command;
};
using Route = std::variant<DirectRoute, JumpRoute, ProxyRoute, ProxyCommandRoute>;

struct ConnectPlan {
  std::string address;
  std::string user;
  std::optional<std::filesystem::path> key_path;  // only for AuthKind::Key
  Route route = DirectRoute{};
  keychain::SecretId secret;  // the login's password or the key's passphrase
  std::optional<OneTimeCode> one_time_code;
  std::uint16_t port = 22;
  bool shell_only = false;
  bool legacy_algorithms = false;
  AuthKind auth_kind = AuthKind::Password;
};

// An independent deep copy, hops and deleted markers included.
ConnectPlan duplicate_connect_plan(const ConnectPlan& plan);
Route duplicate_route(const Route& route);

}  // namespace korvane::net

#pragma once

// The data of a live record, typed per kind. `decode_record` checks every member with fixed
// rules and stops at the first broken one with its message; nothing is repaired. Members no
// rule reads stay in the record's data as read. `encode_record_data` writes exactly the
// kind's members, in a fixed order, with null for an absent value.
//
// Secrets travel in clear inside their records (the containers that carry records seal
// them); the ids of endpoint secrets and of login-rule secrets are bound to their content.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "sync/sync_record.h"

namespace korvane::sync {

enum class CredentialKind { password, key, agent };
enum class ForwardKind { local, remote, dynamic };
enum class ProviderProtocol { anthropic, openai, openai_responses };
enum class HostProtocol { ssh, telnet };
enum class HostAuth { password, no_password, credential };
enum class ProxyKind { http, socks5 };
enum class BackspaceKey { del, control_h };

struct SyncedGroup {
  std::string name;
  std::optional<std::string> parent;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedGroup&) const = default;
};

struct SyncedCredential {
  std::string name;
  CredentialKind kind = CredentialKind::password;
  std::string username;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedCredential&) const = default;
};

struct SyncedBookmark {
  std::string host;
  std::string path;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedBookmark&) const = default;
};

struct SyncedForward {
  std::string host;
  std::string name;
  ForwardKind kind = ForwardKind::local;
  std::string bind_host;
  std::uint16_t bind_port = 0;
  std::optional<std::string> target_host;  // none exactly for a dynamic forward
  std::optional<std::uint16_t> target_port;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedForward&) const = default;
};

struct SyncedSnippetCategory {
  std::string name;
  std::optional<std::string> parent;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedSnippetCategory&) const = default;
};

namespace snippet_scope {
struct All {
  bool operator==(const All&) const = default;
};
struct Group {
  std::string id;
  bool operator==(const Group&) const = default;
};
struct Host {
  std::string id;
  bool operator==(const Host&) const = default;
};
}  // namespace snippet_scope
using SnippetScope = std::variant<snippet_scope::All, snippet_scope::Group, snippet_scope::Host>;

struct SyncedSnippet {
  std::optional<std::string> category;
  std::string name;
  std::string command;
  SnippetScope scope;
  bool run_on_click = false;
  std::int64_t sort_order = 0;
  bool operator==(const SyncedSnippet&) const = default;
};

struct SyncedAiProvider {
  std::string name;
  ProviderProtocol protocol = ProviderProtocol::anthropic;
  std::string base_url;
  std::vector<std::string> models;
  std::int64_t sort_order = 0;
  std::optional<std::uint64_t> context_window;
  bool operator==(const SyncedAiProvider&) const = default;
};

struct EndpointSecret {
  std::string user;
  std::string host;
  std::uint16_t port = 0;
  base::SecretString value;
  bool operator==(const EndpointSecret&) const = default;
};

struct SecretValue {
  base::SecretString value;
  bool operator==(const SecretValue&) const = default;
};

struct TelnetPrompts {
  std::optional<std::string> user_prompt;
  std::optional<std::string> pass_prompt;
  bool operator==(const TelnetPrompts&) const = default;
};

struct RouteProxy {
  ProxyKind kind = ProxyKind::http;
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> username;
  bool operator==(const RouteProxy&) const = default;
};

namespace host_route {
struct Direct {
  bool operator==(const Direct&) const = default;
};
struct Jump {
  std::vector<std::optional<std::string>> hops;
  bool operator==(const Jump&) const = default;
};
struct Proxy {
  RouteProxy proxy;
  bool operator==(const Proxy&) const = default;
};
struct Command {
  std::string command;
  bool operator==(const Command&) const = default;
};
}  // namespace host_route
using HostRoute = std::variant<host_route::Direct, host_route::Jump, host_route::Proxy, host_route::Command>;

struct TotpPrompt {
  std::optional<std::string> prompt;
  bool operator==(const TotpPrompt&) const = default;
};

struct SyncedLoginRule {
  std::string id;
  std::string expect;
  std::string send;  // empty on a hidden rule: its text travels as a secret
  bool hidden = false;
  bool operator==(const SyncedLoginRule&) const = default;
};

struct SyncedHost {
  std::string name;
  std::string address;
  std::uint16_t port = 22;
  std::optional<std::string> group;
  std::int64_t sort_order = 0;
  HostProtocol protocol = HostProtocol::ssh;
  std::optional<TelnetPrompts> telnet;  // exactly on a telnet host
  HostAuth auth = HostAuth::password;
  std::optional<std::string> username;
  std::optional<std::string> credential;
  std::optional<std::string> credential_username;
  HostRoute route;
  std::string notes;
  std::optional<TotpPrompt> totp;
  std::string login_commands;
  bool legacy_algorithms = false;
  std::vector<SyncedLoginRule> login_rules;
  BackspaceKey backspace = BackspaceKey::del;
  bool shell_only = false;
  std::uint32_t line_delay_ms = 0;
  std::uint32_t character_delay_ms = 0;
  std::optional<std::string> history_file;
  bool operator==(const SyncedHost&) const = default;
};

using RecordData = std::variant<SyncedGroup, SyncedCredential, SyncedHost, SyncedBookmark, SyncedForward,
                                SyncedSnippetCategory, SyncedSnippet, SyncedAiProvider, EndpointSecret, SecretValue>;

std::expected<RecordData, std::string> decode_record(const RecordKind& kind, std::string_view id, const Json& data);
Json encode_record_data(const RecordData& data);

// An absolute or home-relative path of letters, digits, "-", ".", "_" and "/", at most 255
// bytes, with no empty, "." or ".." part.
bool is_valid_history_file(std::string_view path);
// The id of a hidden login rule's secret: the host's id, "_", the rule's id.
std::string format_record_ref(std::string_view first, std::string_view second);

}  // namespace korvane::sync

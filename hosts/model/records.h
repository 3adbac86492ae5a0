/*
 * Defines the plain value records that the host code passes around, with defaulted comparisons and
 * no behaviour beyond a few protocol queries. Records refer to each other by Id rather than by
 * pointer, so a reference can outlive its target and has to be looked up before use. Variants hold
 * the route, protocol and snippet scope, so fields of one choice cannot linger beside another.
 * HostInput carries the editable part of a Host, and the two functions declared at the end convert
 * between them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::hosts {

using Id = std::int64_t;

// Detected operating systems, in the order of their stored codes.
enum class OsKind : std::uint8_t {
  // Values run from 0 here to 19 for Netbsd, and os_badge.cpp indexes its colour table with them.
  // An entry inserted in the middle would shift the colours and codes of those after it.
  Ubuntu,
  Debian,
  Fedora,
  Rhel,
  Centos,
  Rocky,
  Almalinux,
  Arch,
  Alpine,
  Suse,
  Gentoo,
  Kali,
  Manjaro,
  Raspbian,
  Linux,
  Macos,
  Windows,
  Freebsd,
  Openbsd,
  Netbsd,
};

struct Group {
  Id id = 0;
  std::string name;
  std::optional<Id> parent_id;
  std::int64_t sort_order = 0;
  bool expanded = true;
  std::string sync_id;
  std::int64_t edited_ms = 0;
  bool operator==(const Group&) const = default;
};

enum class CredentialKind : std::uint8_t { Password, Key, Agent };

struct Credential {
  Id id = 0;
  // Names the credential's saved password entry and its passphrase sync mark. The row id is not
  // used for either.
  std::string keychain_id;
  std::string name;
  CredentialKind kind = CredentialKind::Password;
  // Copied into a host whose own user name is blank or the same.
  std::string username;
  // Several credentials may name the same file. The saved passphrase is keyed by this path, so it
  // is deleted only with the last credential that uses it.
  std::optional<std::string> key_path;
  std::int64_t sort_order = 0;
  std::int64_t edited_ms = 0;
  bool operator==(const Credential&) const = default;
};

enum class ProxyKind : std::uint8_t { Http, Socks5 };

// Carries no data; being the active alternative of Route is the whole meaning, and two values
// always compare equal.
struct RouteDirect {
  bool operator==(const RouteDirect&) const = default;
};
// A chain entry is a jump host's id, or empty where that host was deleted.
struct RouteJump {
  // check_host_draft refuses a chain with no entries as well as one with an empty entry.
  std::vector<std::optional<Id>> chain;
  bool operator==(const RouteJump&) const = default;
};
struct RouteProxy {
  ProxyKind kind = ProxyKind::Http;
  std::string host;
  // Zero means not set yet and fails check_host_draft.
  std::uint16_t port = 0;
  // Set only when there is a user. Without one, host_secret_keys lists no proxy password.
  std::optional<std::string> username;
  bool operator==(const RouteProxy&) const = default;
};
// Valid only for SSH hosts; check_host_draft refuses it for the other protocols.
struct RouteProxyCommand {
  std::string command;
  bool operator==(const RouteProxyCommand&) const = default;
};
using Route = std::variant<RouteDirect, RouteJump, RouteProxy, RouteProxyCommand>;

enum class Parity : std::uint8_t { None, Odd, Even };
enum class FlowControl : std::uint8_t { None, Hardware, Software };

// The defaults are the common 115200 8N1 without flow control. The device itself is not here but
// in the host's address.
struct SerialSettings {
  std::uint32_t baud = 115200;
  std::uint8_t data_bits = 8;
  Parity parity = Parity::None;
  std::uint8_t stop_bits = 1;
  FlowControl flow = FlowControl::None;
  bool operator==(const SerialSettings&) const = default;
};

struct ProtocolSsh {
  bool operator==(const ProtocolSsh&) const = default;
};
struct ProtocolTelnet {
  std::string user_prompt;  // empty: the usual prompts
  std::string pass_prompt;
  bool operator==(const ProtocolTelnet&) const = default;
};
using Protocol = std::variant<ProtocolSsh, ProtocolTelnet, SerialSettings>;

// Off; on with the usual prompts (no text); on with a prompt text to match.
struct OneTimeCode {
  bool on = false;
  // Equality compares this even while on is false, so switching off without clearing the text
  // still differs from a default value.
  std::optional<std::string> prompt;
  bool operator==(const OneTimeCode&) const = default;
};

enum class BackspaceMode : std::uint8_t { Delete, ControlH };

struct LoginRule {
  std::string rule_id;
  std::string expect;
  std::string send;  // empty when hidden: the text lives in the credential store
  bool hidden = false;
  bool operator==(const LoginRule&) const = default;
};

// The fields of a host that a user edits.
struct HostInput {
  std::string name;
  std::string address;
  std::uint16_t port = 22;
  std::string username;
  // When set, the host owns no saved password. Settling against an existing credential clears it.
  bool no_password = false;
  std::optional<Id> group_id;
  // May name a credential that is gone; settle_credential_link drops such a reference, and
  // host_secret_keys treats it as none.
  std::optional<Id> credential_id;
  Route route = RouteDirect{};
  std::string notes;
  // Decides how other fields are read: with SerialSettings the address is a device and the port
  // goes unchecked.
  Protocol protocol = ProtocolSsh{};
  // Lines separated by LF, as normalize_login_commands leaves them. login_command_lines splits at
  // LF only, so a stray CR would stay in a line.
  std::string login_commands;
  OneTimeCode one_time_code;
  std::vector<LoginRule> login_rules;
  std::uint32_t line_delay_ms = 0;
  std::uint32_t character_delay_ms = 0;
  bool legacy_algorithms = false;
  BackspaceMode backspace = BackspaceMode::Delete;
  bool shell_only = false;
  bool operator==(const HostInput&) const = default;
};

// Holds the HostInput fields plus identity, ordering and state that a user's edit does not carry.
// A clone through HostInput therefore loses these extra fields.
struct Host {
  Id id = 0;
  // Keys the host's one-time-code secret, so changing it would detach the saved seed.
  std::string public_id;
  std::optional<Id> group_id;
  std::string name;
  std::string address;
  std::uint16_t port = 22;
  bool no_password = false;
  std::string username;
  std::optional<Id> credential_id;
  Route route = RouteDirect{};
  std::string notes;
  std::optional<OsKind> os;
  Protocol protocol = ProtocolSsh{};
  std::optional<std::string> sidebar_tool;
  std::int64_t sort_order = 0;
  std::int64_t edited_ms = 0;
  std::optional<bool> directory_follow;
  OneTimeCode one_time_code;
  std::string login_commands;
  bool sync_browsing = false;
  bool legacy_algorithms = false;
  BackspaceMode backspace = BackspaceMode::Delete;
  bool shell_only = false;
  std::uint32_t line_delay_ms = 0;
  std::uint32_t character_delay_ms = 0;
  std::optional<std::string> history_file;
  std::vector<LoginRule> login_rules;
  // Has no counterpart in HostInput; settle_credential_link reports it separately, and
  // new_host_record leaves it false.
  bool username_follows_credential = false;

  bool is_ssh() const { return std::holds_alternative<ProtocolSsh>(protocol); }
  bool is_telnet() const { return std::holds_alternative<ProtocolTelnet>(protocol); }
  bool is_serial() const { return std::holds_alternative<SerialSettings>(protocol); }
  // Compares every member, including ids, sort_order and edited_ms, so two hosts with the same
  // settings can still differ.
  bool operator==(const Host&) const = default;
};

enum class Side : std::uint8_t { Local, Remote };

struct Bookmark {
  Id host_id = 0;
  Side side = Side::Local;
  std::string path;
  std::int64_t sort_order = 0;
  std::int64_t edited_ms = 0;
  bool operator==(const Bookmark&) const = default;
};

enum class ForwardKind : std::uint8_t { Local, Remote, Dynamic };

struct ForwardTarget {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const ForwardTarget&) const = default;
};

struct Forward {
  Id id = 0;
  Id host_id = 0;
  std::string name;
  ForwardKind kind = ForwardKind::Local;
  std::string bind_host;
  std::uint16_t bind_port = 0;
  // Optional because a dynamic forward has no fixed destination: in SSH, each SOCKS request names
  // its own.
  std::optional<ForwardTarget> target;
  bool auto_start = false;
  std::int64_t sort_order = 0;
  std::string sync_id;
  std::int64_t edited_ms = 0;
  bool operator==(const Forward&) const = default;
};

struct SnippetCategory {
  Id id = 0;
  std::string name;
  std::optional<Id> parent_id;
  std::int64_t sort_order = 0;
  std::string sync_id;
  std::int64_t edited_ms = 0;
  bool operator==(const SnippetCategory&) const = default;
};

struct ScopeEveryHost {
  bool operator==(const ScopeEveryHost&) const = default;
};
struct ScopeGroup {
  Id group_id = 0;
  bool operator==(const ScopeGroup&) const = default;
};
struct ScopeHost {
  Id host_id = 0;
  bool operator==(const ScopeHost&) const = default;
};
using SnippetScope = std::variant<ScopeEveryHost, ScopeGroup, ScopeHost>;

struct Snippet {
  Id id = 0;
  std::optional<Id> category_id;
  std::string name;
  std::string command;
  SnippetScope scope = ScopeEveryHost{};
  bool run_on_click = false;
  std::string sync_id;
  std::int64_t edited_ms = 0;
  std::int64_t sort_order = 0;
  bool operator==(const Snippet&) const = default;
};

struct TerminalGroup {
  Id id = 0;
  std::string name;
  std::int64_t sort_order = 0;
  bool expanded = true;
  bool operator==(const TerminalGroup&) const = default;
};

struct SavedTerminal {
  Id id = 0;
  std::optional<Id> group_id;
  std::string name;
  bool renamed = false;
  std::optional<std::string> title;
  std::optional<std::string> directory;
  std::int64_t sort_order = 0;
  bool operator==(const SavedTerminal&) const = default;
};

struct SavedTerminalTab {
  Id terminal_id = 0;
  bool front = false;
  bool operator==(const SavedTerminalTab&) const = default;
};

enum class ProviderProtocol : std::uint8_t { Anthropic, OpenAi, OpenAiResponses };

struct AiProvider {
  Id id = 0;
  std::string public_id;
  std::string name;
  ProviderProtocol protocol = ProviderProtocol::Anthropic;
  std::string base_url;
  std::vector<std::string> models;
  std::int64_t sort_order = 0;
  std::int64_t edited_ms = 0;
  std::optional<std::int64_t> context_window;
  bool operator==(const AiProvider&) const = default;
};

struct LegacyServer {
  std::string address;
  std::uint16_t port = 0;
  // Orders by address first and then by port, so port 22 sorts before 2222 at the same address.
  auto operator<=>(const LegacyServer&) const = default;
};

// Copies; records are plain values, so these cannot fail.
inline std::vector<LoginRule> clone_login_rules(const std::vector<LoginRule>& r) {
  return r;
}
inline Route clone_route(const Route& r) {
  // Jump chain ids are copied as they are, so the copy goes through the same jump hosts.
  return r;
}

HostInput clone_host_details(const Host& host);
// A new host from an input and a row id, with the starting values of a new record.
Host new_host_record(HostInput input, Id id);

}  // namespace korvane::hosts

#pragma once

// What the app answers the korvane command, apart from raw output bytes: one compact
// JSON object a reply, "type" first and the kind's members in their fixed order. The
// kinds that carry host and credential records join with their listings. No Qt.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvane::cli {

// In their declared order; scripts and agents branch on the names.
enum class CliErrorCode : std::uint8_t {
  NotRunning,
  NotEnabled,
  VersionMismatch,
  HostNotFound,
  HostKeyUnknown,
  HostKeyChanged,
  MissingCredential,
  ConnectFailed,
  TransferFailed,
  BadRequest,
  CredentialNotFound,
  HostInUse,
  SaveFailed,
  NoTerminal,
  TerminalBusy,
  UnsupportedShell,
  TooLong,
  NotSsh,
  // The host or credential was saved, its password or passphrase was not.
  SecretNotSaved,
};

// "not_running", "not_enabled", ...
std::string_view error_code_name(CliErrorCode code);

// A refusal: the code and a sentence for people, already in the user's language (or
// the reader's English text for a request that could not be read).
struct CliError {
  CliError() = default;
  CliError(CliErrorCode c, std::string text) : code(c), message(std::move(text)) {}
  // A code this build does not know.
  static CliError of_unknown_code(std::string name, std::string text) {
    CliError error(CliErrorCode::BadRequest, std::move(text));
    error.unknown_code = std::move(name);
    return error;
  }

  CliErrorCode code = CliErrorCode::BadRequest;
  std::string message;
  // A code that a newer app sent and this build does not know, as it came; `code` is then
  // meaningless.
  std::string unknown_code;
  bool operator==(const CliError&) const = default;
};

// The code as the app sent it: its name, or the unknown one.
std::string_view error_code_text(const CliError& error);

// One host in a list.
struct CliHostSummary {
  std::string id;
  std::string name;
  std::optional<std::string> group;  // names joined by "/"
  std::string protocol;              // "ssh", "telnet" or "serial"
  std::string user;
  std::string host;  // the address, a serial host's device
  std::uint16_t port = 0;
  std::optional<std::string> line;  // serial hosts: "115200 8N1"
  std::optional<std::string> os;
  bool temporary = false;
  bool operator==(const CliHostSummary&) const = default;
};

namespace route {
struct Direct {
  bool operator==(const Direct&) const = default;
};
struct Jump {
  std::vector<std::optional<std::string>> hosts;  // none where the hop's host is gone
  bool operator==(const Jump&) const = default;
};
struct Proxy {
  std::string kind;  // "http" or "socks5"
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> user;
  std::optional<bool> password_saved;  // none when not looked up
  bool operator==(const Proxy&) const = default;
};
struct ProxyCommand {
  std::string command;
  bool operator==(const ProxyCommand&) const = default;
};
}  // namespace route
using CliRoute = std::variant<route::Direct, route::Jump, route::Proxy, route::ProxyCommand>;

struct CliSerial {
  std::string device;
  std::uint32_t baud = 0;
  std::uint8_t data_bits = 8;
  std::string parity;  // "none", "odd" or "even"
  std::uint8_t stop_bits = 1;
  std::string flow_control;  // "none", "rts_cts" or "xon_xoff"
  bool operator==(const CliSerial&) const = default;
};

struct CliTelnet {
  std::optional<std::string> user_prompt;
  std::optional<std::string> password_prompt;
  bool operator==(const CliTelnet&) const = default;
};

// One host with what the companion may see of it; the members a serial host lacks are
// none.
struct CliHost {
  std::string id;
  std::string name;
  std::optional<std::string> group;
  std::string protocol;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> user;
  std::optional<std::string> auth;  // "password", "credential" or "no_password"
  std::optional<std::string> credential;
  std::optional<bool> password_saved;  // none when not looked up
  std::optional<CliRoute> route;
  std::optional<CliSerial> serial;
  std::optional<CliTelnet> telnet;
  std::string notes;
  std::optional<std::string> os;
  bool temporary = false;
  bool operator==(const CliHost&) const = default;
};

struct CliCredential {
  std::string id;
  std::string name;
  std::string kind;  // "password", "key" or "agent"
  std::string user;
  std::optional<std::string> key_path;  // none for a key the app keeps
  bool kept = false;
  std::vector<std::string> hosts;
  std::optional<bool> password_saved;
  std::optional<bool> passphrase_saved;
  bool operator==(const CliCredential&) const = default;
};

namespace reply {
struct Hosts {
  std::vector<CliHostSummary> hosts;
  bool operator==(const Hosts&) const = default;
};
struct Host {
  CliHost host;
  bool operator==(const Host&) const = default;
};
struct HostDeleted {
  CliHost host;
  std::uint64_t forwards = 0;    // port-forwarding rules deleted with it
  std::uint64_t jump_users = 0;  // saved hosts that jumped through it
  bool operator==(const HostDeleted&) const = default;
};
struct CredentialDeleted {
  CliCredential credential;
  std::vector<CliHostSummary> released;  // the hosts that now log in on their own
  bool operator==(const CredentialDeleted&) const = default;
};
struct Credentials {
  std::vector<CliCredential> credentials;
  bool operator==(const Credentials&) const = default;
};
struct Credential {
  CliCredential credential;
  bool operator==(const Credential&) const = default;
};
struct Progress {
  std::uint64_t files = 0;
  std::uint64_t total_files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t total_bytes = 0;
  bool operator==(const Progress&) const = default;
};
struct TransferDone {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t deleted = 0;
  std::vector<std::string> failures;
  bool operator==(const TransferDone&) const = default;
};
struct Exit {
  std::int32_t code = 0;
  bool operator==(const Exit&) const = default;
};
// The terminal a command runs in.
struct Context {
  std::string user;
  std::string host;
  std::string cwd;
  std::string shell;
  std::string interp;
  bool operator==(const Context&) const = default;
};
struct Activated {
  bool operator==(const Activated&) const = default;
};
}  // namespace reply

using CliReply = std::variant<reply::Progress, reply::TransferDone, reply::Exit, reply::Context, reply::Activated,
                              CliError, reply::Hosts, reply::Host, reply::Credentials, reply::Credential,
                              reply::HostDeleted, reply::CredentialDeleted>;

// The reply's JSON text: compact, strings with only '"', '\' and the control characters
// escaped.
std::string write_cli_reply(const CliReply& reply);

// What the korvane command reads back: members in any order, unknown ones skipped; a
// failure is the reader's text ending "at line L column C". The kinds with host and
// credential records come back as their JSON text, which the command prints or lays
// out as it stands.
struct RecordReply {
  std::string type;  // "hosts", "host", "credentials", "credential", "host_deleted" or
                     // "credential_deleted"
  std::string json;
};
std::expected<std::variant<CliReply, RecordReply>, std::string> read_cli_reply_or_record(std::string_view payload);

}  // namespace korvane::cli

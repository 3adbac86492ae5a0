#pragma once

// The companion's wire format that the app and the korvane command share: the envelope
// around every request and the requests themselves. Requests are read in one pass over
// the payload; every failure is the reader's English text ending "at line L column C".
// No Qt.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/secure.h"
#include "cli/open_link_json.h"

namespace korvane::cli {

inline constexpr std::uint32_t kProtocolVersion = 2;
// The levels of arrays and objects a message may nest, its own outer level counted: 128
// are refused.
inline constexpr int kMaxMessageDepth = 127;

// The requests, in the order of their type names on the wire. A local path is the
// client's side of a transfer, a remote one is text. The "fields" of host and credential
// changes are kept as their JSON text, in a wiped buffer: they may hold secrets, and
// their records are read where the change is made.
namespace request {
struct List {
  std::optional<std::string> query;
  bool operator==(const List&) const = default;
};
struct Exec {
  std::string host;
  std::string command;
  bool operator==(const Exec&) const = default;
};
struct ExecInTerminal {
  std::string host;
  std::string command;
  bool operator==(const ExecInTerminal&) const = default;
};
struct Upload {
  std::string host;
  std::filesystem::path source;
  std::string destination;
  bool operator==(const Upload&) const = default;
};
struct Download {
  std::string host;
  std::string source;
  std::filesystem::path destination;
  bool operator==(const Download&) const = default;
};
struct Sync {
  std::string host;
  std::filesystem::path source;
  std::string destination;
  bool remove = false;  // "delete": also remove what the local folder does not hold
  bool operator==(const Sync&) const = default;
};
struct ShowHost {
  std::string host;
  bool operator==(const ShowHost&) const = default;
};
struct CreateHost {
  base::SecretString fields;
  bool operator==(const CreateHost&) const = default;
};
struct UpdateHost {
  std::string host;
  base::SecretString fields;
  bool operator==(const UpdateHost&) const = default;
};
struct DeleteHost {
  std::string host;
  bool force = false;
  bool operator==(const DeleteHost&) const = default;
};
struct ListCredentials {
  std::optional<std::string> query;
  bool operator==(const ListCredentials&) const = default;
};
struct ShowCredential {
  std::string credential;
  bool operator==(const ShowCredential&) const = default;
};
struct CreateCredential {
  base::SecretString fields;
  bool operator==(const CreateCredential&) const = default;
};
struct UpdateCredential {
  std::string credential;
  base::SecretString fields;
  bool operator==(const UpdateCredential&) const = default;
};
struct DeleteCredential {
  std::string credential;
  bool operator==(const DeleteCredential&) const = default;
};
struct Activate {
  std::optional<OpenLink> open;
  bool operator==(const Activate&) const = default;
};
}  // namespace request

using Request =
    std::variant<request::List, request::Exec, request::ExecInTerminal, request::Upload, request::Download,
                 request::Sync, request::ShowHost, request::CreateHost, request::UpdateHost, request::DeleteHost,
                 request::ListCredentials, request::ShowCredential, request::CreateCredential,
                 request::UpdateCredential, request::DeleteCredential, request::Activate>;

// {"version": ..., "request": ...} or [version, request]; unknown members are ignored, a
// member given twice fails, only white space may follow.
struct Envelope {
  std::uint32_t version = 0;
  Request request;
  bool operator==(const Envelope&) const = default;
};
std::expected<Envelope, std::string> read_cli_envelope(std::string_view payload);

// The version alone, every other member skipped; the array form is [version].
std::expected<std::uint32_t, std::string> read_cli_version(std::string_view payload);

// {"version":2,"request":{"type":...,<members in order>}}, compact; a member left at none is
// left out. Texts are written into the wiped buffer given back: a link or fields may hold
// passwords.
base::SecretString encode_cli_request(const Request& request);

// The request a second start sends: {"version":2,"request":{"type":"activate"[,"open":{...}]}}.
// The link may hold a password, so its text goes only into the wiped buffer given back.
base::SecretString encode_activate_request(const std::optional<OpenLink>& open);

}  // namespace korvane::cli

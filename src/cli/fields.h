#pragma once

// The records that host and credential changes carry in "fields", and their readers.
// The readers check the shape only (names, JSON types, widths, enumerated values);
// what the values mean for a saved host or credential is decided where the change is
// made. Every failure is one English text ending "at line L column C". No Qt.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secure.h"

namespace korvane::cli {

// A member that tells "not given" (none) apart from "given as null" (a none inside).
template <class T>
using NullableField = std::optional<std::optional<T>>;

enum class HostProtocolField : std::uint8_t { Ssh, Telnet, Serial };
enum class HostAuthField : std::uint8_t { Password, Credential, NoPassword };
enum class ProxyKindField : std::uint8_t { Http, Socks5 };
enum class ParityField : std::uint8_t { None, Odd, Even };
enum class FlowControlField : std::uint8_t { None, RtsCts, XonXoff };

struct SerialFields {
  std::optional<std::string> device;
  std::optional<std::uint32_t> baud;
  std::optional<std::uint8_t> data_bits;
  std::optional<ParityField> parity;
  std::optional<std::uint8_t> stop_bits;
  std::optional<FlowControlField> flow_control;
};

struct TelnetFields {
  NullableField<std::string> user_prompt;
  NullableField<std::string> password_prompt;
};

namespace route_fields {
struct Direct {};
struct Jump {
  std::vector<std::optional<std::string>> hosts;  // none: a hop whose host is gone
};
struct Proxy {
  ProxyKindField kind = ProxyKindField::Http;
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> user;
  NullableField<base::SecretString> password;
};
}  // namespace route_fields
using RouteFields = std::variant<route_fields::Direct, route_fields::Jump, route_fields::Proxy>;

struct HostFields {
  std::optional<std::string> name;
  std::optional<HostProtocolField> protocol;
  std::optional<SerialFields> serial;
  std::optional<TelnetFields> telnet;
  std::optional<std::string> host;  // also given as "address"
  std::optional<std::uint16_t> port;
  std::optional<std::string> user;
  NullableField<std::string> group;
  std::optional<HostAuthField> auth;
  NullableField<std::string> credential;
  NullableField<base::SecretString> password;
  std::optional<RouteFields> route;
  std::optional<std::string> notes;
};

enum class CredentialKindField : std::uint8_t { Password, Key, Agent };

struct CredentialFields {
  std::optional<std::string> name;
  std::optional<CredentialKindField> kind;
  std::optional<std::string> user;
  NullableField<base::SecretString> password;
  std::optional<std::string> key_path;
  std::optional<base::SecretString> private_key;
  NullableField<base::SecretString> passphrase;
};

// `text` is the JSON of the "fields" member: an object, or an array of the members'
// values in declared order.
std::expected<HostFields, std::string> read_cli_host_fields(std::string_view text);
std::expected<CredentialFields, std::string> read_cli_credential_fields(std::string_view text);

}  // namespace korvane::cli

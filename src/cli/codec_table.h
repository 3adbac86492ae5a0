#pragma once

// The companion's requests as a table, for the codec's reader and writer alone: each
// type's name and members in wire order, and the members of each record by reference.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "cli/codec.h"

namespace korvane::cli::codec_table {

enum class Kind : std::uint8_t { Text, LocalPath, Flag, OptionalText, HostFields, CredentialFields, Open };

struct Member {
  std::string_view name;
  Kind kind;
  bool has_default = false;  // in the array form, only a trailing flag or link
};

struct TypeSpec {
  std::string_view name;
  std::string_view variant;
  std::span<const Member> members;
};

constexpr Member kQuery[] = {{"query", Kind::OptionalText, true}};
constexpr Member kHostCommand[] = {{"host", Kind::Text}, {"command", Kind::Text}};
constexpr Member kUpload[] = {{"host", Kind::Text}, {"source", Kind::LocalPath}, {"destination", Kind::Text}};
constexpr Member kDownload[] = {{"host", Kind::Text}, {"source", Kind::Text}, {"destination", Kind::LocalPath}};
constexpr Member kSync[] = {
    {"host", Kind::Text}, {"source", Kind::LocalPath}, {"destination", Kind::Text}, {"delete", Kind::Flag, true}};
constexpr Member kHost[] = {{"host", Kind::Text}};
constexpr Member kHostFields[] = {{"fields", Kind::HostFields}};
constexpr Member kHostAndFields[] = {{"host", Kind::Text}, {"fields", Kind::HostFields}};
constexpr Member kDeleteHost[] = {{"host", Kind::Text}, {"force", Kind::Flag, true}};
constexpr Member kCredential[] = {{"credential", Kind::Text}};
constexpr Member kCredentialFields[] = {{"fields", Kind::CredentialFields}};
constexpr Member kCredentialAndFields[] = {{"credential", Kind::Text}, {"fields", Kind::CredentialFields}};
constexpr Member kActivate[] = {{"open", Kind::Open, true}};

// In the order of the alternatives of `Request`.
constexpr TypeSpec kTypes[] = {
    {"list", "List", kQuery},
    {"exec", "Exec", kHostCommand},
    {"exec_in_terminal", "ExecInTerminal", kHostCommand},
    {"upload", "Upload", kUpload},
    {"download", "Download", kDownload},
    {"sync", "Sync", kSync},
    {"show_host", "ShowHost", kHost},
    {"create_host", "CreateHost", kHostFields},
    {"update_host", "UpdateHost", kHostAndFields},
    {"delete_host", "DeleteHost", kDeleteHost},
    {"list_credentials", "ListCredentials", kQuery},
    {"show_credential", "ShowCredential", kCredential},
    {"create_credential", "CreateCredential", kCredentialFields},
    {"update_credential", "UpdateCredential", kCredentialAndFields},
    {"delete_credential", "DeleteCredential", kCredential},
    {"activate", "Activate", kActivate},
};
static_assert(std::size(kTypes) == std::variant_size_v<Request>);

// A member's value as read; monostate while absent.
using Value = std::variant<std::monostate, std::string, std::filesystem::path, bool, std::optional<std::string>,
                           base::SecretString, std::optional<OpenLink>>;

// The members of a request record, in the order of its type's members.
template <class R>
auto members_of(R& r) {
  using T = std::remove_const_t<R>;
  using namespace request;
  if constexpr (std::is_same_v<T, List> || std::is_same_v<T, ListCredentials>)
    return std::tie(r.query);
  else if constexpr (std::is_same_v<T, Exec> || std::is_same_v<T, ExecInTerminal>)
    return std::tie(r.host, r.command);
  else if constexpr (std::is_same_v<T, Upload> || std::is_same_v<T, Download>)
    return std::tie(r.host, r.source, r.destination);
  else if constexpr (std::is_same_v<T, Sync>)
    return std::tie(r.host, r.source, r.destination, r.remove);
  else if constexpr (std::is_same_v<T, ShowHost>)
    return std::tie(r.host);
  else if constexpr (std::is_same_v<T, CreateHost> || std::is_same_v<T, CreateCredential>)
    return std::tie(r.fields);
  else if constexpr (std::is_same_v<T, UpdateHost>)
    return std::tie(r.host, r.fields);
  else if constexpr (std::is_same_v<T, DeleteHost>)
    return std::tie(r.host, r.force);
  else if constexpr (std::is_same_v<T, ShowCredential> || std::is_same_v<T, DeleteCredential>)
    return std::tie(r.credential);
  else if constexpr (std::is_same_v<T, UpdateCredential>)
    return std::tie(r.credential, r.fields);
  else
    return std::tie(r.open);
}

}  // namespace korvane::cli::codec_table

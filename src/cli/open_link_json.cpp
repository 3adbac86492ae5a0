/*
 * Converts an OpenLink to JSON and back. Reading accepts an object or a positional array; both go
 * through the same field readers, which fill one link and hand back the text of the first failure.
 * Writing gives only the object form.
 */
#include "cli/open_link_json.h"

#include "app/startup/session_file_json.h"

namespace korvane::cli {
namespace {

using Json = startup::Json;

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + startup::describe_json_kind(value) + ", expected " + std::string(expected);
}

// A null is refused as a wrong type here, since the URL is the one required field.
std::expected<void, std::string> read_url(const Json& value, OpenLink& link) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  link.url = value.get<std::string>();
  return {};
}

std::expected<void, std::string> read_tab(const Json& value, OpenLink& link) {
  if (value.is_null()) return {};
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  link.tab = value.get<std::string>();
  return {};
}

std::expected<void, std::string> read_session(const Json& value, OpenLink& link) {
  if (value.is_null()) return {};
  auto file = startup::deserialize_session_file(value);
  if (!file) return std::unexpected(file.error());
  link.session = std::move(*file);
  return {};
}

// Elements may be missing from the end: ["u"] and ["u", null, null] give the same link, while none
// or four are refused.
std::expected<OpenLink, std::string> read_array(const Json& value) {
  if (value.empty()) return std::unexpected(std::string("invalid length 0, expected struct OpenLink with 3 elements"));
  if (value.size() > 3)
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected 3 elements in sequence");
  OpenLink link;
  if (auto r = read_url(value[0], link); !r) return std::unexpected(r.error());
  if (value.size() > 1)
    if (auto r = read_tab(value[1], link); !r) return std::unexpected(r.error());
  if (value.size() > 2)
    if (auto r = read_session(value[2], link); !r) return std::unexpected(r.error());
  return link;
}

}  // namespace

Json write_open_link(const OpenLink& link) {
  Json out;
  out["url"] = link.url;
  if (link.tab) out["tab"] = *link.tab;
  if (link.session) out["session"] = startup::session_file_to_json(*link.session);
  return out;
}

std::expected<OpenLink, std::string> read_open_link(const Json& value) {
  if (value.is_array()) return read_array(value);
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct OpenLink"));
  OpenLink link;
  bool has_url = false;
  for (const auto& [name, member] : value.items()) {
    // Starts out as success, so a member with an unknown name passes the check below.
    std::expected<void, std::string> read;
    if (name == "url") {
      read = read_url(member, link);
      has_url = true;
    } else if (name == "tab") {
      read = read_tab(member, link);
    } else if (name == "session") {
      read = read_session(member, link);
    }
    if (!read) return std::unexpected(read.error());
  }
  // Checked after the loop, so a bad member is reported first: {"tab": 5} fails on the type of the
  // tab, not on the missing URL.
  if (!has_url) return std::unexpected(std::string("missing field `url`"));
  return link;
}

}  // namespace korvane::cli

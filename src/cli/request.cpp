#include "cli/request.h"

#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

using Json = startup::Json;

struct Envelope {
  std::uint32_t version = 0;
  std::string type;
  std::optional<OpenLink> open;
};

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + startup::describe_json_kind(value) + ", expected " + std::string(expected);
}

std::expected<std::uint32_t, std::string> read_version(const Json& value) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected(invalid_type(value, "u32"));
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

std::expected<void, std::string> read_open_member(const Json& open, Envelope& envelope) {
  if (open.is_null()) return {};
  auto link = read_open_link(open);
  if (!link) return std::unexpected(link.error());
  envelope.open = std::move(*link);
  return {};
}

std::expected<void, std::string> read_request(const Json& value, Envelope& envelope) {
  const Json* type = nullptr;
  const Json* open = nullptr;
  if (value.is_array()) {
    if (value.empty()) return std::unexpected(missing_field("type"));
    type = &value[0];
    if (value.size() > 1) open = &value[1];
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "type") type = &it.value();
      if (it.key() == "open") open = &it.value();
    }
  } else {
    return std::unexpected(invalid_type(value, "internally tagged enum Request"));
  }
  if (!type) return std::unexpected(missing_field("type"));
  if (!type->is_string()) return std::unexpected(invalid_type(*type, "a string"));
  envelope.type = type->get<std::string>();
  if (envelope.type == "activate" && open) return read_open_member(*open, envelope);
  return {};
}

std::expected<Envelope, std::string> read_envelope(const Json& value) {
  Envelope envelope;
  const Json* version = nullptr;
  const Json* request = nullptr;
  if (value.is_array()) {
    if (value.size() != 2)
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct Envelope with 2 elements");
    version = &value[0];
    request = &value[1];
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "version") version = &it.value();
      if (it.key() == "request") request = &it.value();
    }
  } else {
    return std::unexpected(invalid_type(value, "struct Envelope"));
  }
  if (!version) return std::unexpected(missing_field("version"));
  if (!request) return std::unexpected(missing_field("request"));
  auto number = read_version(*version);
  if (!number) return std::unexpected(number.error());
  envelope.version = *number;
  if (auto r = read_request(*request, envelope); !r) return std::unexpected(r.error());
  return envelope;
}

// The version alone, every other member ignored; the array form is [version].
std::expected<std::uint32_t, std::string> read_version_only(const Json& value) {
  if (value.is_array()) {
    if (value.size() != 1) return std::unexpected(std::string("trailing characters: expected 1 element in sequence"));
    return read_version(value[0]);
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct VersionOnly"));
  if (!value.contains("version")) return std::unexpected(missing_field("version"));
  return read_version(value["version"]);
}

std::string error_reply(std::string_view code, const std::string& message) {
  Json reply;
  reply["type"] = "error";
  reply["code"] = code;
  reply["message"] = message;
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string serve_activation(const Envelope& envelope, CliServerState& state) {
  {
    std::lock_guard lock(state.launch_mutex);
    if (!state.launch_requests) state.launch_requests.emplace();
    if (envelope.open) state.launch_requests->push_back(*envelope.open);
  }
  if (state.on_activate) state.on_activate();
  return R"({"type":"activated"})";
}

}  // namespace

std::string handle_cli_request(std::string_view payload, CliServerState& state) {
  auto parsed = startup::parse_json_strict(payload);
  std::expected<Envelope, std::string> envelope = parsed ? read_envelope(*parsed) : std::unexpected(parsed.error());
  if (envelope && envelope->type == "activate") return serve_activation(*envelope, state);

  if (!parsed) return error_reply("bad_request", parsed.error());
  auto version = read_version_only(*parsed);
  if (!version) return error_reply("bad_request", version.error());
  if (*version != kProtocolVersion)
    return error_reply("version_mismatch", i18n::localize("cli.server.version_mismatch").toStdString());
  if (!envelope) return error_reply("bad_request", envelope.error());
  std::shared_lock lock(state.backend_mutex);
  if (!state.serving || !state.backend)
    return error_reply("not_enabled", i18n::localize("cli.server.not_enabled").toStdString());
  // No request but "activate" has a handler yet.
  return error_reply("unsupported", i18n::localize("cli.unsupported").toStdString());
}

std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state) {
  std::lock_guard lock(state.launch_mutex);
  return std::exchange(state.launch_requests, std::nullopt);
}

}  // namespace korvane::cli

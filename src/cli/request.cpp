#include "cli/request.h"

#include "base/unicode.h"
#include "cli/reply.h"
#include "i18n/i18n.h"
#include "settings/json_writer.h"

namespace korvane::cli {
namespace {

std::string error_reply(CliErrorCode code, std::string message) {
  return write_cli_reply(CliError{code, std::move(message)});
}

std::string serve_activation(std::optional<OpenLink> open, CliServerState& state) {
  {
    std::lock_guard lock(state.launch_mutex);
    if (!state.launch_requests) state.launch_requests.emplace();
    if (open) state.launch_requests->push_back(std::move(*open));
  }
  if (state.on_activate) state.on_activate();
  return write_cli_reply(reply::Activated{});
}

}  // namespace

std::variant<std::string, AdmittedRequest> admit_cli_request(std::string_view payload, CliServerState& state) {
  auto envelope = read_cli_envelope(payload);
  if (envelope)
    if (auto* activate = std::get_if<request::Activate>(&envelope->request))
      return serve_activation(std::move(activate->open), state);

  auto version = read_cli_version(payload);
  if (!version) return error_reply(CliErrorCode::BadRequest, version.error());
  if (*version != kProtocolVersion)
    return error_reply(CliErrorCode::VersionMismatch, i18n::localize("cli.server.version_mismatch").toStdString());
  if (!envelope) return error_reply(CliErrorCode::BadRequest, envelope.error());
  std::shared_lock lock(state.backend_mutex);
  if (!state.serving || !state.backend)
    return error_reply(CliErrorCode::NotEnabled, i18n::localize("cli.server.not_enabled").toStdString());
  return AdmittedRequest{std::move(envelope->request), state.backend};
}

bool answered_at_once(const AdmittedRequest& admitted) {
  // The listings read the server's own lists.
  return std::holds_alternative<request::List>(admitted.request) ||
         std::holds_alternative<request::ListCredentials>(admitted.request);
}

std::string serve_cli_request(AdmittedRequest, CliServerState&) {
  // No request but "activate" has a handler yet.
  // No request but "activate" has a handler yet; until they land the refusal keeps its
  // own code, outside the set the handlers answer with.
  const std::string message = base::utf8_lossy(i18n::localize("cli.unsupported").toStdString());
  return R"({"type":"error","code":"unsupported","message":)" + settings::json::quote(message) + "}";
}

std::string handle_cli_request(std::string_view payload, CliServerState& state) {
  auto admitted = admit_cli_request(payload, state);
  if (auto* reply = std::get_if<std::string>(&admitted)) return std::move(*reply);
  return serve_cli_request(std::move(std::get<AdmittedRequest>(admitted)), state);
}

std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state) {
  std::lock_guard lock(state.launch_mutex);
  return std::exchange(state.launch_requests, std::nullopt);
}

}  // namespace korvane::cli

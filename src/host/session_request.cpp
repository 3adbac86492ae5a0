#include "host/session_request.h"

#include <filesystem>

#include "base/unicode.h"
#include "host/import/xshell_session.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"

namespace korvane::host {
namespace {

QString session_error(std::string_view key, const startup::SessionFile& file, i18n::Args more = {}) {
  more.insert(more.begin(), {"path", file.path});
  return i18n::localize(key, more);
}

std::string host_name(const startup::SessionFile& file, std::optional<std::string_view> session_name) {
  if (session_name) {
    const std::string_view name = base::trim_unicode_white(*session_name);
    if (!name.empty()) return std::string(name);
  }
  return base::utf8_lossy(std::filesystem::path(file.path).stem().native());
}

}  // namespace

std::expected<LinkTarget, QString> parse_session_request(const startup::SessionFile& file,
                                                         std::optional<std::string_view> session_name) {
  if (std::holds_alternative<startup::SessionMissing>(file.text))
    return std::unexpected(session_error("host.session_file.missing", file));
  if (const auto* failed = std::get_if<startup::SessionFailed>(&file.text))
    return std::unexpected(session_error("host.session_file.unreadable", file, {{"error", failed->reason}}));
  const XshellSession session = read_xshell_session(std::get<std::string>(file.text));
  // A session saved without a protocol is an SSH one: the other program's default.
  if (!session.protocol.empty() && session.protocol != "SSH")
    return std::unexpected(
        session_error("host.session_file.unsupported_protocol", file, {{"protocol", session.protocol}}));
  if (session.address.empty()) return std::unexpected(session_error("host.session_file.no_address", file));
  if (session.user.empty()) return std::unexpected(session_error("host.session_file.no_user", file));
  std::uint16_t port = 22;
  if (session.port) {
    const auto parsed = parse_integer_field(*session.port);
    if (!parsed) return std::unexpected(session_error("host.session_file.invalid_port", file));
    port = *parsed;
  }
  // No saved password: the agent, the default keys, then the login's own questions. The
  // address reaches proxy commands and peers, so the host rules check it as a typed one.
  auto checked =
      hosts::check_host_draft(hosts::new_host_draft(session.address, port, session.user, true, std::nullopt));
  if (!checked) return std::unexpected(session_error("host.session_file.no_address", file));
  checked->name = host_name(file, session_name);
  return LinkTarget{std::move(*checked), false, std::nullopt};
}

}  // namespace korvane::host

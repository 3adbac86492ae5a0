#include "host/link_parse.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/unicode.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"

namespace korvane::host {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes decoded; none for a broken escape, a control character or text that is
// not UTF-8 afterwards.
std::optional<base::SecretString> percent_decoded(std::string_view text) {
  base::SecretString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    out.push_back(c);
  }
  if (!base::is_valid_utf8(out.view())) return std::nullopt;
  return out;
}

QString link_error(std::string_view key, std::string_view scheme = {}) {
  if (scheme.empty()) return i18n::localize(key);
  return i18n::localize(key, {{"scheme", std::string(scheme)}});
}

}  // namespace

std::expected<LinkTarget, QString> parse_host_link(std::string_view link,
                                                   std::optional<std::string_view> session_name) {
  if (!base::is_valid_utf8(link)) return std::unexpected(link_error("host.link.unreadable"));
  link = base::trim_unicode_white(link);
  if (link.empty()) return std::unexpected(link_error("host.link.missing"));
  const auto colon = link.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::unexpected(link_error("host.link.malformed"));
  std::string scheme(link.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "ssh" && scheme != "sftp") return std::unexpected(link_error("host.link.unsupported_scheme", scheme));
  std::string_view rest = link.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = rest.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::unexpected(link_error("host.link.no_user", scheme));
  std::string_view login = rest.substr(0, at);
  std::string_view place = rest.substr(at + 1);

  LinkTarget target;
  target.sftp = scheme == "sftp";
  const auto split = login.find(':');
  auto user = percent_decoded(login.substr(0, split));
  if (!user) return std::unexpected(link_error("host.link.malformed"));
  // The host record keeps the name trimmed; a name of blanks alone is no name.
  const std::string_view user_name = base::trim_unicode_white(user->view());
  if (user_name.empty()) return std::unexpected(link_error("host.link.no_user", scheme));
  if (split != std::string_view::npos) {
    target.password = percent_decoded(login.substr(split + 1));
    if (!target.password) return std::unexpected(link_error("host.link.malformed"));
  }

  std::string_view address = place;
  std::uint16_t port = 22;
  std::optional<std::string_view> port_text;
  if (!place.empty() && place.front() == '[') {
    const auto close = place.find(']');
    if (close == std::string_view::npos) return std::unexpected(link_error("host.link.malformed"));
    address = place.substr(1, close - 1);
    std::string_view after = place.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::unexpected(link_error("host.link.malformed"));
      port_text = after.substr(1);
    }
  } else if (const auto c = place.rfind(':'); c != std::string_view::npos) {
    address = place.substr(0, c);
    port_text = place.substr(c + 1);
  }
  if (address.empty()) return std::unexpected(link_error("host.link.no_address"));
  if (port_text) {
    auto [end, error] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), port);
    if (port_text->empty() || error != std::errc() || end != port_text->data() + port_text->size() || port == 0)
      return std::unexpected(link_error("host.link.invalid_port"));
  }
  // No saved password: the agent, the default keys, then the login's own questions.
  auto checked = hosts::check_host_draft(
      hosts::new_host_draft(std::string(address), port, std::string(user_name), true, std::nullopt));
  if (!checked) return std::unexpected(link_error("host.link.malformed"));
  if (checked->username.empty()) return std::unexpected(link_error("host.link.no_user", scheme));
  target.host = std::move(*checked);
  if (session_name) {
    const std::string_view name = base::trim_unicode_white(*session_name);
    if (!name.empty()) target.host.name = std::string(name);
  }
  return target;
}

}  // namespace korvane::host

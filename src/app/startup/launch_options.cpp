#include "app/startup/launch_options.h"

#include <QList>
#include <QString>
#include <array>

#include "app/startup/link_password.h"
#include "app/startup/session_file.h"
#include "app/startup/letter_case.h"
#include "base/unicode.h"

namespace korvane::startup {
namespace {

constexpr std::array<std::string_view, 9> kOptionKeys = {
    "sessionname", "rawsettings", "ini", "log", "hostkey", "timeout", "privatekey", "passphrase", "newinstance"};

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool all_ascii_digits(std::string_view s) {
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Host names may hold any Unicode letter or digit.
bool valid_host_name(std::string_view host) {
  if (host.empty()) return false;
  const auto text = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
  for (char32_t cp : text.toUcs4()) {
    if (cp == '-' || cp == '.' || cp == '_') continue;
    if (!QChar::isLetterOrNumber(cp)) return false;
  }
  return true;
}

bool valid_bracket_segment(std::string_view segment) {
  const auto close = segment.find(']');
  if (close == std::string_view::npos || close < 2) return false;
  for (char c : segment.substr(1, close - 1))
    if (!is_ascii_hex(c) && c != ':' && c != '.') return false;
  std::string_view rest = segment.substr(close + 1);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return all_ascii_digits(rest);
}

bool valid_host_segment(std::string_view segment) {
  if (segment.empty()) return false;
  if (segment.front() == '[') return valid_bracket_segment(segment);
  const auto colon = segment.find(':');
  if (colon == std::string_view::npos) return valid_host_name(segment);
  return valid_host_name(segment.substr(0, colon)) && all_ascii_digits(segment.substr(colon + 1));
}

bool starts_with_dash(std::string_view s) {
  return !s.empty() && s.front() == '-';
}

// The state of one walk over the arguments.
struct Walk {
  std::optional<std::string> url_value;
  std::optional<std::string> scheme_url;
  std::optional<std::string> session_name;
  std::optional<LoginTarget> target;
  std::optional<std::string> tab;
  std::optional<base::SecretString> raw_password;
  bool raw_mode = false;

  Walk() = default;
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    if (url_value) base::wipe_string(*url_value);
    if (scheme_url) base::wipe_string(*scheme_url);
  }

  void set_tab(std::string_view name) {
    std::string cleaned = clean_name(name);
    if (!cleaned.empty()) tab = std::move(cleaned);
  }
};

// Raw settings are key=value with an ASCII alphanumeric key.
bool take_raw_setting(Walk& walk, std::string_view arg) {
  const auto eq = arg.find('=');
  std::string_view key = arg.substr(0, eq);
  if (key.empty()) return false;
  for (char c : key)
    if (!is_ascii_alnum(c)) return false;
  std::string_view value = eq == std::string_view::npos ? std::string_view{} : arg.substr(eq + 1);
  if (ascii_iequals(key, "passwordplain") && !value.empty() && !walk.raw_password) walk.raw_password.emplace(value);
  return true;
}

bool is_switch(std::string_view arg, std::string_view name) {
  return starts_with_dash(arg) && unicode_lower(arg) == name;
}

bool first_argument_asks(std::string_view first) {
  return is_switch(first, "-newtab") || is_switch(first, "-newwin") || is_switch(first, "-url") ||
         parse_launch_option(first) || is_scheme_url(first) || is_session_file_name(first);
}

void walk_arguments(Walk& walk, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (walk.raw_mode) {
      if (take_raw_setting(walk, arg)) continue;
      walk.raw_mode = false;
    }
    const bool has_next = i + 1 < args.size();
    if (is_switch(arg, "-url")) {
      if (has_next) {
        ++i;
        if (!walk.url_value) walk.url_value = args[i];
      }
    } else if (is_switch(arg, "-newtab")) {
      if (has_next && !starts_with_dash(args[i + 1]) && !is_scheme_url(args[i + 1]) &&
          !is_session_file_name(args[i + 1])) {
        ++i;
        walk.set_tab(args[i]);
      }
    } else if (auto option = parse_launch_option(arg)) {
      if (option->key == "sessionname" && option->value) walk.set_tab(*option->value);
      walk.raw_mode = option->key == "rawsettings";
    } else if (starts_with_dash(arg)) {
      // "-newwin" and unknown switches carry nothing.
    } else if (is_scheme_url(arg)) {
      if (!walk.scheme_url) walk.scheme_url = arg;
    } else if (is_session_file_name(arg)) {
      if (!walk.session_name) walk.session_name = arg;
    } else if (!walk.target) {
      walk.target = parse_login_target(arg);
    }
  }
}

// Into `built`, so that no temporary string is left holding the password.
void url_from_target(const LoginTarget& target, const std::optional<base::SecretString>& raw, std::string& built) {
  std::optional<base::SecretString> password;
  if (target.password) {
    password = *target.password;
  } else if (raw) {
    password = decode_link_password(raw->view());
    if (!password) password = *raw;
  }
  const base::SecretString user = percent_encode(target.user);
  const base::SecretString encoded = password ? percent_encode(password->view()) : base::SecretString();
  built.clear();
  built.reserve(7 + user.size() + 1 + encoded.size() + 1 + target.host_part.size());
  built += "sftp://";
  built += user.view();
  if (password) {
    built += ':';
    built += encoded.view();
  }
  built += '@';
  built += target.host_part;
}

}  // namespace

std::optional<LaunchOption> parse_launch_option(std::string_view text) {
  if (text.empty() || (text.front() != '-' && text.front() != '/')) return std::nullopt;
  std::string_view rest = text.substr(1);
  const auto eq = rest.find('=');
  LaunchOption option;
  option.key = unicode_lower(rest.substr(0, eq));
  if (eq != std::string_view::npos) option.value = std::string(rest.substr(eq + 1));
  for (std::string_view key : kOptionKeys)
    if (option.key == key) return option;
  return std::nullopt;
}

bool is_scheme_url(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  std::string_view scheme = text.substr(0, sep);
  const char first = scheme.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (char c : scheme)
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool is_session_file_name(std::string_view text) {
  if (starts_with_dash(text) || is_scheme_url(text)) return false;
  const auto slash = text.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequals(name.substr(dot + 1), "xsh");
}

std::optional<LoginTarget> parse_login_target(std::string_view text) {
  if (text.empty() || text.front() == '-' || text.front() == '/') return std::nullopt;
  if (text.find_first_of("\t \\") != std::string_view::npos) return std::nullopt;
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view host_part = text.substr(at + 1);
  if (!valid_host_segment(host_part.substr(0, host_part.find('/')))) return std::nullopt;
  std::string_view user_part = text.substr(0, at);
  const auto colon = user_part.find(':');
  LoginTarget target;
  target.user = std::string(user_part.substr(0, colon));
  if (target.user.empty()) return std::nullopt;
  if (colon != std::string_view::npos && colon + 1 < user_part.size())
    target.password.emplace(user_part.substr(colon + 1));
  target.host_part = std::string(host_part);
  return target;
}

base::SecretString percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  base::SecretString out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    if (is_ascii_alnum(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string clean_name(std::string_view text) {
  std::string trimmed(base::trim_unicode_white(text));
  std::string_view inner = trimmed;
  while (!inner.empty() && inner.front() == '"') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == '"') inner.remove_suffix(1);
  return std::string(base::trim_unicode_white(inner));
}

std::optional<OpenLink> parse_launch_args(const std::vector<std::string>& raw_args) {
  if (raw_args.empty()) return std::nullopt;
  // The converted copies may hold a password; they are wiped on the way out.
  WipedArgs wiped;
  std::vector<std::string>& args = wiped.list;
  args.reserve(raw_args.size());
  for (const auto& raw : raw_args) args.push_back(base::utf8_lossy(raw));
  if (!first_argument_asks(args.front())) return std::nullopt;

  Walk walk;
  walk_arguments(walk, args);

  OpenLink link;
  if (walk.url_value) {
    link.url = *walk.url_value;
  } else if (walk.scheme_url) {
    link.url = *walk.scheme_url;
  } else if (walk.target) {
    url_from_target(*walk.target, walk.raw_password, link.url);
  }
  link.tab = walk.tab;
  if (walk.session_name && link.url.empty()) link.session = read_session_file(*walk.session_name);
  return link;
}

}  // namespace korvane::startup

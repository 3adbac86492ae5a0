#include "app/startup/launch_passwords.h"

#include <cstring>

#include "app/startup/launch_options.h"
#include "app/startup/letter_case.h"
#include "base/secure.h"

namespace korvane::startup {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

// ":secret" in the user part of `authority` (which starts at `offset` in the argument).
std::optional<Span> user_password(std::string_view authority, std::size_t offset) {
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::nullopt;
  return Span{offset + colon, offset + at};
}

}  // namespace

std::optional<Span> launch_password_span(std::string_view arg) {
  constexpr std::string_view kRawKey = "passwordplain=";
  if (arg.size() > kRawKey.size() && ascii_iequals(arg.substr(0, kRawKey.size()), kRawKey))
    return Span{kRawKey.size(), arg.size()};
  if (is_scheme_url(arg)) {
    const std::size_t start = arg.find("://") + 3;
    const std::string_view authority = arg.substr(start);
    return user_password(authority.substr(0, authority.find_first_of("/?#")), start);
  }
  if (arg.empty() || arg.front() == '-' || arg.front() == '/') return std::nullopt;
  return user_password(arg, 0);
}

void blank_launch_passwords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    const std::size_t size = std::strlen(arg);
    const auto span = launch_password_span(std::string_view(arg, size));
    if (!span) continue;
    const std::size_t cut = span->second - span->first;
    std::memmove(arg + span->first, arg + span->second, size - span->second);
    base::secure_zero(arg + size - cut, cut);
  }
}

}  // namespace korvane::startup

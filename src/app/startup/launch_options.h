#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup/open_link.h"
#include "base/secure.h"

namespace korvane::startup {

struct LaunchOption {
  std::string key;  // lower-cased
  std::optional<std::string> value;
};

// user[:password]@host[:port][/anything]
struct LoginTarget {
  std::string user;
  std::string host_part;  // everything after the last "@", verbatim
  std::optional<base::SecretString> password;
};

// Arguments as text, overwritten when dropped: a link among them may hold a password.
struct WipedArgs {
  std::vector<std::string> list;
  WipedArgs() = default;
  WipedArgs(WipedArgs&&) = default;
  WipedArgs& operator=(WipedArgs&&) = delete;
  ~WipedArgs() {
    for (auto& arg : list) base::wipe_string(arg);
  }
};

// The launch request that the command line asks for, or none. Never fails; what it
// does not recognise it ignores. `args` are the arguments after the program path.
std::optional<OpenLink> parse_launch_args(const std::vector<std::string>& args);

std::optional<LaunchOption> parse_launch_option(std::string_view text);
bool is_scheme_url(std::string_view text);
bool is_session_file_name(std::string_view text);
std::optional<LoginTarget> parse_login_target(std::string_view text);

// Every byte but ASCII letters and digits as "%XX" (upper-case hex).
base::SecretString percent_encode(std::string_view text);

// Surrounding white space, then double quotes, then white space again removed.
std::string clean_name(std::string_view text);

}  // namespace korvane::startup

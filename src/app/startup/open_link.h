#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/secure.h"

namespace korvane::startup {

// What reading a session file named on the command line gave.
struct SessionMissing {
  bool operator==(const SessionMissing&) const = default;
};
struct SessionFailed {
  std::string reason;  // the system's error text
  bool operator==(const SessionFailed&) const = default;
};
// The file's content as text, or why there is none.
using SessionOutcome = std::variant<std::string, SessionMissing, SessionFailed>;

struct SessionFile {
  std::string path;  // as given on the command line
  SessionOutcome text;
  bool operator==(const SessionFile&) const = default;
};

// The launch request: what a start of the program asks the window to open.
struct OpenLink {
  std::string url;  // empty when none
  std::optional<std::string> tab;
  std::optional<SessionFile> session;  // only when `url` is empty
  bool operator==(const OpenLink&) const = default;
};

// A link's text may hold a password: overwritten once it has been handed on.
inline void wipe_url(std::optional<OpenLink>& link) {
  if (link) base::wipe_string(link->url);
}

}  // namespace korvane::startup

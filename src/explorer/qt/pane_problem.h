#pragma once

// What keeps a pane from showing its folder, kept as what happened rather than as words:
// it is worded each time it is read, so that it reads in the language the user has now
// and not in the one of the moment it happened.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ssh/error.h"
#include "ssh/sftp/events.h"

namespace korvane::explorer::qt {

namespace problem {
// Words made by the caller, shown as they are.
struct Text {
  std::string text;
};
// The connection went, or could not be made. `worded` serves when the notice carries
// nothing to word again; with neither, it is the lost connection's text.
struct Connection {
  ssh::sftp::ConnectionNotice notice;
  std::string worded;
};
// The host refused a listing.
struct Remote {
  ssh::Error error;
};
// One of our texts around a detail that comes as it is (the system's words).
struct Keyed {
  const char* key = nullptr;
  std::string error;
};
}  // namespace problem

class PaneProblem {
 public:
  using Cause = std::variant<problem::Text, problem::Connection, problem::Remote, problem::Keyed>;

  PaneProblem(std::string text) : cause_(problem::Text{std::move(text)}) {}  // NOLINT: words are a problem too
  template <class T>
  requires std::is_constructible_v<Cause, T> PaneProblem(T cause)
      : cause_(std::move(cause)) {}  // NOLINT: every cause is a problem

  // In the user's language of now.
  std::string text() const;

 private:
  Cause cause_;
};

}  // namespace korvane::explorer::qt

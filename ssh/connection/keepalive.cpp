#include "ssh/connection/keepalive.h"

namespace korvane::ssh {

KeepaliveLimits keepalive_limits() {
  const auto config = client_config(false);
  return {std::chrono::seconds(config->keepalive_seconds), config->keepalive_max};
}

Error keepalive_error() {
  return Error(LibraryError{LibraryError::Kind::NoAnswer, "keepalives went unanswered"});
}

bool is_keepalive_error(const Error& error) {
  const auto* lib = error.find<LibraryError>();
  return lib && lib->kind == LibraryError::Kind::NoAnswer;
}

}  // namespace korvane::ssh

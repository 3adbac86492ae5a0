#pragma once

// A request frame's payload admitted and served on the calling thread, as the server does
// in its two steps (the second maybe on a request thread): the tests' way to one reply.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/request.h"

namespace korvane::cli {

inline std::string handle_cli_request(std::string_view payload, CliServerState& state) {
  auto admitted = admit_cli_request(payload, state);
  if (auto* reply = std::get_if<std::string>(&admitted)) return std::move(*reply);
  return serve_cli_request(std::move(std::get<AdmittedRequest>(admitted)), state);
}

}  // namespace korvane::cli

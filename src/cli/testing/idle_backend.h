#pragma once

// A backend that reaches no host and keeps no secret, for the server's own tests: each
// test overrides what it looks at.

#include "cli/cli_backend.h"

namespace korvane::cli {

struct IdleBackend : CliBackend {
  std::expected<std::int32_t, CliError> run_cli_exec(const CliHostEntry&, const std::string&, CliOutput&) override {
    return 0;
  }
  std::expected<reply::TransferDone, CliError> run_cli_transfer(const CliHostEntry&, const CliTransfer&,
                                                                CliOutput&) override {
    return reply::TransferDone{};
  }
  std::expected<std::int32_t, CliError> run_cli_in_terminal(const CliHostEntry&, const std::string&,
                                                            CliOutput&) override {
    return 0;
  }
  std::expected<bool, std::string> has_saved_secret(const keychain::SecretId&) override { return false; }
};

}  // namespace korvane::cli

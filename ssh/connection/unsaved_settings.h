#pragma once

// What a connection test uses of the settings being edited before they are saved.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ssh/connection/connect_plan.h"
#include "ssh/auth/secret.h"

namespace korvane::ssh {

// The plan with `route` in place of its own; the target stays.
ConnectPlan with_route(ConnectPlan plan, Route route);

// Answers some ids from a list (an absent value is an answer too) and the rest
// from the fallback; remembers nothing.
class OverrideSecretSource : public keychain::SecretSource {
 public:
  OverrideSecretSource(std::vector<std::pair<keychain::SecretId, std::optional<base::SecretString>>> overrides,
                       std::shared_ptr<keychain::SecretSource> fallback)
      : overrides_(std::move(overrides)), fallback_(std::move(fallback)) {}
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override;
  void remember(const keychain::SecretId&, const base::SecretString&) override {}

 private:
  std::vector<std::pair<keychain::SecretId, std::optional<base::SecretString>>> overrides_;
  std::shared_ptr<keychain::SecretSource> fallback_;
};

// The secret source of a connection test: the typed proxy password stands for the
// saved one when the tested route names a proxy user.
std::shared_ptr<keychain::SecretSource> test_secret_source(const Route& route,
                                                           std::optional<base::SecretString> typed_proxy_password,
                                                           std::shared_ptr<keychain::SecretSource> fallback);

}  // namespace korvane::ssh

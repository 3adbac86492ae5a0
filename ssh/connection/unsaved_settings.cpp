/*
 * Lets a test run with edited settings by swapping a plan's route and by putting typed secrets in
 * front of the saved ones, without writing to the store.
 */
#include "ssh/connection/unsaved_settings.h"

namespace korvane::ssh {

ConnectPlan with_route(ConnectPlan plan, Route route) {
  plan.route = std::move(route);
  return plan;
}

std::expected<std::optional<base::SecretString>, std::string> OverrideSecretSource::get(const keychain::SecretId& id) {
  // The first matching id decides, even without a value, so an absent override hides a saved
  // secret.
  for (const auto& [key, value] : overrides_) {
    if (key == id) {
      if (!value) return std::optional<base::SecretString>{};
      // A copy goes out because the override must still answer later lookups.
      return std::optional<base::SecretString>(base::SecretString(value->view()));
    }
  }
  if (!fallback_) return std::optional<base::SecretString>{};
  return fallback_->get(id);
}

std::shared_ptr<keychain::SecretSource> test_secret_source(const Route& route,
                                                           std::optional<base::SecretString> typed_proxy_password,
                                                           std::shared_ptr<keychain::SecretSource> fallback) {
  std::vector<std::pair<keychain::SecretId, std::optional<base::SecretString>>> overrides;
  // Without a proxy user there is no id to override, and the typed password is dropped.
  if (const auto* proxy = std::get_if<ProxyRoute>(&route); proxy && proxy->proxy.user) {
    overrides.emplace_back(keychain::SecretId::proxy(*proxy->proxy.user, proxy->proxy.address, proxy->proxy.port),
                           std::move(typed_proxy_password));
  }
  return std::make_shared<OverrideSecretSource>(std::move(overrides), std::move(fallback));
}

}  // namespace korvane::ssh

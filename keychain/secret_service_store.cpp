#include <libsecret/secret.h>

#include <cstring>

#include "keychain/credential_store.h"

namespace korvane::keychain {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "org.korvane.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "secret service failure";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceStore : public CredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) override {
    GError* error = nullptr;
    const std::string entry = format_secret_entry(id);
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", "korvane", "entry",
                                               entry.c_str(), nullptr);
    if (error) return std::unexpected(take_message(error));
    if (!value) return std::optional<base::SecretString>{};
    base::SecretString text(value);
    secret_password_free(value);  // wipes the buffer
    return std::optional<base::SecretString>(std::move(text));
  }

  std::expected<void, std::string> store(const SecretId& id, const base::SecretString& text) override {
    GError* error = nullptr;
    const std::string entry = format_secret_entry(id);
    const std::string label = "korvane " + entry;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                             nullptr, &error, "service", "korvane", "entry", entry.c_str(), nullptr);
    if (!ok || error) return std::unexpected(take_message(error));
    return {};
  }

  std::expected<void, std::string> forget(const SecretId& id) override {
    GError* error = nullptr;
    const std::string entry = format_secret_entry(id);
    secret_password_clear_sync(schema(), nullptr, &error, "service", "korvane", "entry", entry.c_str(), nullptr);
    if (error) return std::unexpected(take_message(error));
    return {};
  }

  bool available() const override {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    g_object_unref(service);
    return true;
  }
};

}  // namespace

std::shared_ptr<CredentialStore> new_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace korvane::keychain

/*
 * Plants and counts items by calling libsecret directly, not through the store. Both functions
 * share one schema that has an attribute beyond service and entry: planting fills it in and
 * counting leaves it out, so a count takes in items whatever their extra value. The calls are
 * synchronous, and planted items go to the default collection.
 */
#include "keychain/testing/planted_items.h"

#include <libsecret/secret.h>

namespace korvane::keychain::testing {
namespace {

// SECRET_SCHEMA_NONE makes libsecret match the schema name as well as the attributes, so items
// stored under another name are neither counted nor replaced.
const SecretSchema* wider_schema() {
  static const SecretSchema wider = {"org.korvane.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"extra", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &wider;
}

}  // namespace

std::string plant_item(const std::string& entry, const std::string& extra, std::string_view bytes) {
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  // libsecret replaces an item whose attributes all match, so a second item for one entry needs a
  // different `extra`.
  const gboolean ok = secret_password_store_binary_sync(
      wider_schema(), SECRET_COLLECTION_DEFAULT, ("planted " + extra).c_str(), value, nullptr, &error, "service",
      "korvane", "entry", entry.c_str(), "extra", extra.c_str(), nullptr);
  secret_value_unref(value);
  std::string failure = error ? error->message : ok ? "" : "refused";
  if (error) g_error_free(error);
  return failure;
}

std::size_t count_items(const std::string& entry) {
  GError* error = nullptr;
  GList* found = secret_password_search_sync(wider_schema(), SECRET_SEARCH_ALL, nullptr, &error, "service", "korvane",
                                             "entry", entry.c_str(), nullptr);
  // A failed search leaves a null list, which GLib counts as empty, so an error gives 0.
  if (error) g_error_free(error);
  const std::size_t count = g_list_length(found);
  g_list_free_full(found, g_object_unref);
  return count;
}

}  // namespace korvane::keychain::testing

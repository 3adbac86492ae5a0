#include "keychain/secret_service_store.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::keychain {
namespace {

const SecretSchema* schema() {
  // The name is not matched: a locked collection shows its items' schema name as a generic
  // one, so a search by name would find nothing there and ask for no unlock.
  static const SecretSchema s = {"org.korvane.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

KeychainFailure failure(KeychainOperation operation, KeychainError error) {
  KeychainFailure f;
  f.operation = operation;
  f.error = std::move(error);
  return f;
}

KeychainFailure take_failure(KeychainOperation operation, GError* error) {
  KeychainFailure failure = keychain::failure(operation, keychain_error_of(error));
  if (error) g_error_free(error);
  // A service that is not there fails at reaching it, whatever was asked.
  if (failure.error.kind == KeychainError::Kind::NoStore) failure.operation = KeychainOperation::Open;
  return failure;
}

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

// One call's cancellable, listed with the thread it runs on while the call runs: giving
// up on one call must not fail the others beside it.
class SecretServiceStore::Call {
 public:
  explicit Call(const SecretServiceStore& store) : store_(store), cancellable_(g_cancellable_new()) {
    std::lock_guard lock(store_.calls_mutex_);
    store_.calls_.push_back({std::this_thread::get_id(), cancellable_});
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    {
      std::lock_guard lock(store_.calls_mutex_);
      std::erase_if(store_.calls_, [this](const Running& r) { return r.cancellable == cancellable_; });
    }
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  const SecretServiceStore& store_;
  GCancellable* cancellable_;
};

void SecretServiceStore::cancel_calls_of(std::thread::id caller) {
  std::lock_guard lock(calls_mutex_);
  for (const Running& call : calls_)
    if (call.caller == caller) g_cancellable_cancel(call.cancellable);
}

void SecretServiceStore::cancel_all_calls() {
  std::lock_guard lock(calls_mutex_);
  for (const Running& call : calls_) g_cancellable_cancel(call.cancellable);
}

namespace {

struct Value {
  SecretValue* value = nullptr;
  ~Value() {
    if (value) secret_value_unref(value);
  }
};

}  // namespace

std::expected<std::optional<base::SecretString>, KeychainFailure> SecretServiceStore::read(const SecretId& id) {
  return read_entry(format_secret_entry(id));
}

std::expected<std::optional<base::SecretString>, KeychainFailure> SecretServiceStore::read_entry(
    const std::string& entry, Unlock unlock) {
  GError* error = nullptr;
  const Call call(*this);
  ItemList found;
  const int flags = unlock == Unlock::Ask ? SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK : SECRET_SEARCH_ALL;
  found.items = secret_password_search_sync(schema(), static_cast<SecretSearchFlags>(flags), call.get(), &error,
                                            "service", "korvane", "entry", entry.c_str(), nullptr);
  if (error) return std::unexpected(take_failure(KeychainOperation::Read, error));
  const guint count = g_list_length(found.items);
  if (count == 0) return std::optional<base::SecretString>{};
  if (count > 1) {
    KeychainError ambiguous = keychain_error(KeychainError::Kind::Ambiguous);
    for (GList* l = found.items; l; l = l->next) {
      gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(l->data));
      ambiguous.entries.emplace_back(label ? label : entry);
      g_free(label);
    }
    return std::unexpected(failure(KeychainOperation::Read, std::move(ambiguous)));
  }
  // Found but not unlocked: what it holds cannot be known without asking the user.
  if (unlock == Unlock::Never && SECRET_IS_ITEM(found.items->data) &&
      secret_item_get_locked(SECRET_ITEM(found.items->data)))
    return std::unexpected(
        failure(KeychainOperation::Read, keychain_error(KeychainError::Kind::NoAccess, "the item is locked")));
  Value value;
  value.value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(found.items->data), call.get(), &error);
  if (error) return std::unexpected(take_failure(KeychainOperation::Read, error));
  // A locked item whose unlock prompt was dismissed gives no secret.
  if (!value.value)
    return std::unexpected(
        failure(KeychainOperation::Read, keychain_error(KeychainError::Kind::NoAccess, "the item is locked")));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.value, &length);
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
    return std::unexpected(failure(KeychainOperation::Read, keychain_error(KeychainError::Kind::BadEncoding)));
  return std::optional<base::SecretString>(base::SecretString(std::string_view(bytes, length)));
}

namespace {

// Whether the service answers a question that neither prompts nor changes anything: where
// the default collection is.
bool answers(GCancellable* cancellable, GError** error) {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, error);
  if (!service) return false;
  GVariant* path = g_dbus_proxy_call_sync(G_DBUS_PROXY(service), "ReadAlias", g_variant_new("(s)", "default"),
                                          G_DBUS_CALL_FLAGS_NONE, -1, cancellable, error);
  g_object_unref(service);
  if (!path) return false;
  g_variant_unref(path);
  return true;
}

enum class DefaultCollection { Missing, Locked, Unlocked };

// The default collection now, as a look that never prompts; nothing when the service did
// not answer.
std::optional<DefaultCollection> default_collection(GCancellable* cancellable) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
  if (service == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
  g_object_unref(service);
  if (error != nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  if (collection == nullptr) return DefaultCollection::Missing;
  const bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  return locked ? DefaultCollection::Locked : DefaultCollection::Unlocked;
}

}  // namespace

std::expected<void, KeychainFailure> SecretServiceStore::write(const SecretId& id, const base::SecretString& text) {
  return write_entry(format_secret_entry(id), text);
}

std::expected<void, KeychainFailure> SecretServiceStore::write_entry(const std::string& entry,
                                                                     const base::SecretString& text) {
  GError* error = nullptr;
  const std::string label = "korvane " + entry;
  const Call call(*this);
  // Make sure the keyring answers before writing. A write sent to a keyring that is stuck
  // (starting slowly, hung) waits in its queue and is carried out whenever it goes on, long
  // after the write was given up and reported as not saved. A keyring that has just answered
  // can hold the write only on its prompt, and a cancel dismisses that.
  if (!answers(call.get(), &error)) return std::unexpected(take_failure(KeychainOperation::Write, error));
  const gboolean ok =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), call.get(), &error,
                                 "service", "korvane", "entry", entry.c_str(), nullptr);
  if (error) return std::unexpected(take_failure(KeychainOperation::Write, error));
  // Refused without a reason: the unlock prompt was dismissed.
  if (!ok)
    return std::unexpected(
        failure(KeychainOperation::Write, keychain_error(KeychainError::Kind::NoAccess, "the prompt was dismissed")));
  return {};
}

std::expected<void, KeychainFailure> SecretServiceStore::erase(const SecretId& id) {
  GError* error = nullptr;
  const std::string entry = format_secret_entry(id);
  const Call call(*this);
  // Each item deleted on its own once unlocked: libsecret's clear leaves the items of a
  // locked keyring alone and says nothing, so an entry kept would count as deleted.
  ItemList found;
  found.items =
      secret_password_search_sync(schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                  call.get(), &error, "service", "korvane", "entry", entry.c_str(), nullptr);
  if (error) return std::unexpected(take_failure(KeychainOperation::Delete, error));
  for (GList* l = found.items; l; l = l->next) {
    if (!SECRET_IS_ITEM(l->data))
      return std::unexpected(failure(KeychainOperation::Delete, keychain_error(KeychainError::Kind::Unsupported)));
    SecretItem* item = SECRET_ITEM(l->data);
    // Still locked: the unlock prompt was dismissed.
    if (secret_item_get_locked(item))
      return std::unexpected(
          failure(KeychainOperation::Delete, keychain_error(KeychainError::Kind::NoAccess, "the item is locked")));
    const gboolean deleted = secret_item_delete_sync(item, call.get(), &error);
    if (error) {
      auto failure = take_failure(KeychainOperation::Delete, error);
      if (failure.error.kind == KeychainError::Kind::NotFound) continue;
      return std::unexpected(std::move(failure));
    }
    if (!deleted)
      return std::unexpected(failure(KeychainOperation::Delete,
                                     keychain_error(KeychainError::Kind::NoAccess, "the prompt was dismissed")));
  }
  return {};
}

std::expected<void, KeychainFailure> SecretServiceStore::reach() const {
  GError* error = nullptr;
  const Call call(*this);
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, call.get(), &error);
  if (error) {
    if (service) g_object_unref(service);
    return std::unexpected(take_failure(KeychainOperation::Open, error));
  }
  if (!service) return std::unexpected(failure(KeychainOperation::Open, keychain_error(KeychainError::Kind::NoStore)));
  // Getting the proxy succeeds without a service; only a call shows whether one answers.
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  GVariant* owner =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, call.get(), &error);
  g_object_unref(service);
  if (error) return std::unexpected(take_failure(KeychainOperation::Open, error));
  gboolean has_owner = FALSE;
  g_variant_get(owner, "(b)", &has_owner);
  g_variant_unref(owner);
  if (has_owner) return {};
  // A service that the bus starts on demand counts too.
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, call.get(), &error);
  if (error) return std::unexpected(take_failure(KeychainOperation::Open, error));
  bool activatable = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &name))
    if (std::string_view(name) == "org.freedesktop.secrets") activatable = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  if (!activatable)
    return std::unexpected(failure(KeychainOperation::Open, keychain_error(KeychainError::Kind::NoStore)));
  return {};
}

std::expected<std::optional<base::SecretString>, std::string> SecretServiceStore::get(const SecretId& id) {
  auto r = read(id);
  if (!r) return std::unexpected(failure_text(r.error()));
  return std::move(*r);
}

std::expected<std::optional<base::SecretString>, std::string> SecretServiceStore::get_without_prompt(
    const SecretId& id) {
  auto r = read_entry(format_secret_entry(id), Unlock::Never);
  if (!r) return std::unexpected(failure_text(r.error()));
  return std::move(*r);
}

std::expected<void, std::string> SecretServiceStore::store(const SecretId& id, const base::SecretString& text) {
  auto r = write(id, text);
  if (!r) return std::unexpected(failure_text(r.error()));
  return {};
}

std::expected<void, std::string> SecretServiceStore::forget(const SecretId& id) {
  auto r = erase(id);
  if (!r) return std::unexpected(failure_text(r.error()));
  return {};
}

std::shared_ptr<CredentialStore> new_secret_service_store() {
  return std::make_shared<SecretServiceStore>();
}

bool SecretServiceStore::prepare_read() const {
  if (!available()) return false;
  const Call call(*this);
  const auto now = default_collection(call.get());
  // Nothing saved yet when there is none, so nothing to unlock.
  return now && *now != DefaultCollection::Locked;
}

bool SecretServiceStore::entry_would_prompt(KeychainOperation operation, const std::string& entry) const {
  const Call call(*this);
  if (operation == KeychainOperation::Write) {
    const auto now = default_collection(call.get());
    return now && *now != DefaultCollection::Unlocked;
  }
  if (operation == KeychainOperation::Read || operation == KeychainOperation::Delete) {
    GError* error = nullptr;
    ItemList found;
    found.items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, call.get(), &error, "service", "korvane",
                                              "entry", entry.c_str(), nullptr);
    g_clear_error(&error);
    for (GList* l = found.items; l; l = l->next)
      if (SECRET_IS_ITEM(l->data) && secret_item_get_locked(SECRET_ITEM(l->data))) return true;
  }
  return false;
}

}  // namespace korvane::keychain

/*
 * Turns events and errors of the hosts data into localized text by testing which variant
 * alternative they hold. Reasons the program knows get a translated sentence, while other failures
 * keep the text they came with. HostStore's flush calls describe_store_notice for each event and
 * looks at the empty results itself.
 */
#include "host_store/store_notices.h"

#include <string>
#include <variant>

#include "i18n/i18n.h"

namespace korvane::host {

QString not_saved_message(hosts::StoreOperation operation, std::string_view error) {
  std::string key = "host.store.not_saved." + std::string(hosts::store_operation_name(operation));
  // The key is looked up before use, so an operation without a translation in the current locale
  // falls back to the new_host text with the same error filled in.
  if (!i18n::translate(i18n::current_locale(), key)) key = "host.store.not_saved.new_host";
  return i18n::localize(key, {{"error", std::string(error)}});
}

namespace {

std::string sync_secret_reason(const hosts::SyncSecretNotSavedNotice& notice) {
  using Reason = hosts::SyncSecretNotSavedNotice::Reason;
  switch (notice.reason) {
    case Reason::NoKeyFolder: return i18n::localize("host.store.no_key_dir").toStdString();
    case Reason::KeychainUnavailable: return i18n::localize("secrets.unavailable").toStdString();
    // Leaves the switch for the return below, which passes on the failure's own untranslated text.
    case Reason::Failed: break;
  }
  return notice.error;
}

}  // namespace

std::optional<QString> describe_store_notice(const hosts::DataEvent& event) {
  if (const auto* not_saved = std::get_if<hosts::NotSavedNotice>(&event))
    return not_saved_message(not_saved->operation, not_saved->error);
  if (const auto* key = std::get_if<hosts::KeyNotDeletedNotice>(&event))
    return i18n::localize("host.store.key_not_deleted", {{"error", key->error}});
  if (const auto* secret = std::get_if<hosts::SyncSecretNotSavedNotice>(&event))
    return i18n::localize("host.store.sync.secret_not_saved", {{"error", sync_secret_reason(*secret)}});
  // ForwardEndpointsChanged ends here, and flush_store_effects then sends it on as an event of its
  // own.
  return std::nullopt;
}

QString describe_hosts_database_error(const hosts::HostsDatabaseError& error) {
  using i18n::localize;
  if (const auto* newer = std::get_if<hosts::DatabaseNewer>(&error.value))
    return localize("host.database.newer",
                    {{"version", std::to_string(newer->version)}, {"supported", std::to_string(newer->supported)}});
  if (const auto* old = std::get_if<hosts::DatabaseTooOld>(&error.value))
    return localize("host.database.too_old", {{"version", std::to_string(old->version)}});
  return QString::fromStdString(error.display_text());
}

QString describe_key_file_error(const hosts::kept_keys::KeyFileError& error) {
  if (std::holds_alternative<hosts::kept_keys::NoKeyFolder>(error)) return i18n::localize("host.store.no_key_dir");
  if (std::holds_alternative<hosts::kept_keys::KeyUnreadable>(error))
    return i18n::localize("host.store.key_unreadable");
  // The two alternatives above are ruled out by now; std::get throws if the error holds anything
  // but KeyIoError.
  return QString::fromUtf8(std::get<hosts::kept_keys::KeyIoError>(error).message);
}

}  // namespace korvane::host

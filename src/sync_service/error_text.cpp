#include "sync_service/error_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "sync/http_client.h"
#include "sync/sync_error.h"

namespace korvane::sync_service {
namespace {

using sync::CertificateProblem;
using sync::SyncErrorCase;
using Args = std::vector<std::pair<std::string, std::string>>;

StatusError keyed(std::string key, Args args = {}) {
  return {std::move(key), std::move(args)};
}

// The cases whose text quotes the reason the store or the vault gave.
bool quotes_reason(const sync::SyncFormatError& f) {
  switch (f.code) {
    case SyncErrorCase::unavailable:
    case SyncErrorCase::io:
    case SyncErrorCase::bad_vault:
    case SyncErrorCase::state_unreadable: return true;
    case SyncErrorCase::certificate: return f.certificate == CertificateProblem::other;
    default: return false;
  }
}

// Only the languages that have a ".one" text use it, and only for one record.
StatusError mass_delete_error(const sync::SyncFormatError& f) {
  Args args{{"count", std::to_string(f.number)}, {"of", std::to_string(f.of)}};
  if (f.number == 1 && i18n::has_translation("sync.error.mass_delete.one"))
    return keyed("sync.error.mass_delete.one", std::move(args));
  return keyed("sync.error.mass_delete.other", std::move(args));
}

StatusError format_error(const sync::SyncFormatError& f) {
  if (f.code == SyncErrorCase::mass_delete) return mass_delete_error(f);
  if (quotes_reason(f)) return keyed(sync::sync_error_key(f), {{"reason", f.reason}});
  return keyed(sync::sync_error_key(f));
}

struct StatusErrorOf {
  StatusError operator()(const error::Sync& e) const { return format_error(e.failure); }
  StatusError operator()(const error::Unavailable&) const { return keyed("sync.error.unavailable"); }
  StatusError operator()(const error::NoKeyring&) const { return keyed("sync.error.no_keyring"); }
  StatusError operator()(const error::Keychain& e) const {
    // The catalog gives a key back as itself, so a plain text shows unchanged.
    return e.failure.unavailable ? keyed("secrets.unavailable") : keyed(e.failure.text);
  }
  StatusError operator()(const error::NotSaved& e) const {
    return keyed("host.store.sync.not_saved", {{"error", e.text}});
  }
  StatusError operator()(const error::StateNotSaved& e) const {
    return keyed("host.store.sync.state_not_saved", {{"error", e.text}});
  }
  StatusError operator()(const error::NoLogin&) const { return keyed("sync.error.no_login"); }
  StatusError operator()(const error::InProgress&) const { return keyed("sync.error.in_progress"); }
  StatusError operator()(const error::Busy&) const { return keyed("sync.error.busy"); }
  StatusError operator()(const error::LoginInClear&) const { return keyed("sync.error.login_in_clear"); }
};

// What the transfer library says of a server it could not reach, told in the current
// language; none for the others, which keep the library's words.
const char* fault_key(const std::string& reason) {
  if (reason == sync::kNeedsPathStyle) return "sync.error.reason.needs_path_style";
  switch (sync::transport_fault(reason)) {
    case sync::TransportFault::unresolved: return "sync.error.reason.unresolved";
    case sync::TransportFault::unreachable: return "sync.error.reason.unreachable";
    case sync::TransportFault::secure_channel: return "sync.error.reason.secure_channel";
    case sync::TransportFault::bad_host_name: return "sync.error.reason.bad_host_name";
    case sync::TransportFault::none: break;
  }
  return nullptr;
}

// A reason that refuses what was typed begins with one of the sync library's fixed English
// phrases: the phrase is read in the current language, what follows it (libcurl's words, the
// typed text) as it stands.
std::string reason_text(const std::string& reason) {
  if (const char* key = fault_key(reason)) return i18n::localize(key).toStdString();
  static constexpr std::pair<std::string_view, std::string_view> kPhrases[] = {
      {"not an address: ", "sync.error.reason.not_an_address"},
      {"not an S3 address: ", "sync.error.reason.not_an_s3_address"},
      {"not a WebDAV address: ", "sync.error.reason.not_a_webdav_address"},
      {"not a bucket name: ", "sync.error.reason.not_a_bucket_name"},
  };
  for (const auto& [phrase, key] : kPhrases)
    if (reason.starts_with(phrase))
      return i18n::localize(key, {{"detail", reason.substr(phrase.size())}}).toStdString();
  return reason;
}

// The store's texts that speak of a folder, and what they say at a bucket.
constexpr std::pair<std::string_view, std::string_view> kBucketKeys[] = {
    {"sync.error.store.changed", "sync.s3.error.changed"},
    {"sync.error.store.io", "sync.s3.error.io"},
    {"sync.error.store.not_found", "sync.s3.error.not_found"},
    {"sync.error.store.timeout", "sync.s3.error.timeout"},
    {"sync.error.store.too_large", "sync.s3.error.too_large"},
    {"sync.error.store.unauthorized", "sync.s3.error.unauthorized"},
    {"sync.error.store.unavailable", "sync.s3.error.unavailable"},
};

StatusError status_error_of(const SyncError& error) {
  return std::visit(StatusErrorOf{}, error);
}

QString error_text(const SyncError& error, bool bucket) {
  if (const auto* keychain = std::get_if<error::Keychain>(&error); keychain && !keychain->failure.unavailable)
    return QString::fromStdString(keychain->failure.text);
  StatusError status = status_error_of(error);
  if (bucket)
    for (const auto& [folder, at_bucket] : kBucketKeys)
      if (status.key == folder) status.key = std::string(at_bucket);
  return status_error_text(status);
}

}  // namespace

StatusError status_error(const SyncError& error) {
  return status_error_of(error);
}

QString status_error_text(const StatusError& error) {
  // The arguments are views: the texts they show are kept here until the text is made.
  std::vector<std::string> values;
  values.reserve(error.args.size());
  for (const auto& [name, value] : error.args) values.push_back(name == "reason" ? reason_text(value) : value);
  i18n::Args args;
  for (std::size_t i = 0; i < values.size(); ++i) args.emplace_back(error.args[i].first, values[i]);
  return i18n::localize(error.key, args);
}

QString sync_error_text(const SyncError& error) {
  return error_text(error, false);
}

QString bucket_error_text(const SyncError& error) {
  return error_text(error, true);
}

}  // namespace korvane::sync_service

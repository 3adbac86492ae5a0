#include "sync_service/error_text.h"

#include <string>

#include "i18n/i18n.h"

namespace korvane::sync_service {
namespace {

using sync::CertificateProblem;
using sync::SyncErrorCase;
using Args = std::vector<std::pair<std::string, std::string>>;

StatusError keyed(std::string key, Args args = {}) {
  return {std::move(key), std::move(args)};
}

StatusError certificate_error(const sync::SyncFormatError& f) {
  switch (f.certificate) {
    case CertificateProblem::untrusted: return keyed("sync.error.store.certificate_untrusted");
    case CertificateProblem::name: return keyed("sync.error.store.certificate_name");
    case CertificateProblem::expired: return keyed("sync.error.store.certificate_expired");
    case CertificateProblem::other: break;
  }
  return keyed("sync.error.store.certificate_other", {{"reason", f.reason}});
}

// Only the languages that have a ".one" text use it, and only for one record.
StatusError mass_delete_error(const sync::SyncFormatError& f) {
  Args args{{"count", std::to_string(f.number)}, {"of", std::to_string(f.of)}};
  if (f.number == 1 && i18n::has_translation("sync.error.mass_delete.one"))
    return keyed("sync.error.mass_delete.one", std::move(args));
  return keyed("sync.error.mass_delete.other", std::move(args));
}

StatusError format_error(const sync::SyncFormatError& f) {
  const Args reason{{"reason", f.reason}};
  switch (f.code) {
    case SyncErrorCase::not_found: return keyed("sync.error.store.not_found");
    case SyncErrorCase::changed: return keyed("sync.error.store.changed");
    case SyncErrorCase::too_large: return keyed("sync.error.store.too_large");
    case SyncErrorCase::timeout: return keyed("sync.error.store.timeout");
    case SyncErrorCase::unauthorized: return keyed("sync.error.store.unauthorized");
    case SyncErrorCase::unavailable: return keyed("sync.error.store.unavailable", reason);
    case SyncErrorCase::certificate: return certificate_error(f);
    case SyncErrorCase::io: return keyed("sync.error.store.io", reason);
    case SyncErrorCase::vault_missing: return keyed("sync.error.vault_missing");
    case SyncErrorCase::vault_exists: return keyed("sync.error.vault_exists");
    case SyncErrorCase::vault_too_new: return keyed("sync.error.vault_too_new");
    case SyncErrorCase::bad_vault: return keyed("sync.error.bad_vault", reason);
    case SyncErrorCase::wrong_password: return keyed("sync.error.wrong_password");
    case SyncErrorCase::needs_password: return keyed("sync.error.needs_password");
    case SyncErrorCase::vault_replaced: return keyed("sync.error.vault_replaced");
    case SyncErrorCase::state_unreadable: return keyed("sync.error.state_unreadable", reason);
    case SyncErrorCase::mass_delete: return mass_delete_error(f);
    case SyncErrorCase::read_only: return keyed("sync.error.read_only");
    case SyncErrorCase::random: return keyed("sync.error.random");
    case SyncErrorCase::bad_setup_code: return keyed("sync.error.bad_setup_code");
    case SyncErrorCase::setup_code_too_new: return keyed("sync.error.setup_code_too_new");
    case SyncErrorCase::setup_code_wrong_password: return keyed("sync.error.setup_code_wrong_password");
    case SyncErrorCase::compression: return keyed("sync.error.compression");
  }
  return keyed("sync.error.store.io", reason);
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

}  // namespace

StatusError status_error(const SyncError& error) {
  return std::visit(StatusErrorOf{}, error);
}

QString status_error_text(const StatusError& error) {
  i18n::Args args;
  for (const auto& [name, value] : error.args) args.emplace_back(name, value);
  return i18n::localize(error.key, args);
}

QString sync_error_text(const SyncError& error) {
  if (const auto* keychain = std::get_if<error::Keychain>(&error); keychain && !keychain->failure.unavailable)
    return QString::fromStdString(keychain->failure.text);
  return status_error_text(status_error(error));
}

}  // namespace korvane::sync_service

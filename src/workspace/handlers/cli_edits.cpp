#include "workspace/handlers/cli_edits.h"

#include <filesystem>

#include "cli/host_validation.h"
#include "cli/listing.h"
#include "credential/credential_texts.h"
#include "host/host_readers.h"
#include "host/store.h"
#include "host/store_notices.h"
#include "hosts/data/companion_saves.h"
#include "hosts/data/sync_marks.h"
#include "hosts/secrets/host_secrets.h"
#include "i18n/i18n.h"
#include "keys/normalize.h"

namespace korvane::workspace {
namespace {

using cli::CliError;
using cli::CliErrorCode;

std::string refuse_with(CliErrorCode code, const QString& text) {
  return cli::write_cli_reply(CliError{code, text.toStdString()});
}

std::string refuse(CliErrorCode code, std::string_view key, const i18n::Args& args = {}) {
  return refuse_with(code, i18n::localize(key, args));
}

std::vector<std::string> notice_texts(const std::vector<hosts::DataEvent>& notices) {
  std::vector<std::string> out;
  for (const auto& notice : notices)
    if (auto text = host::describe_store_notice(notice)) out.push_back(text->toStdString());
  return out;
}

// The keychain is asked here, on the UI thread, while the command waits for the reply.
void run_jobs(host::HostStore& store, const std::vector<hosts::SecretJob>& jobs, std::vector<std::string>& failures) {
  auto secrets = store.secret_store();
  for (const auto& job : jobs) {
    if (!secrets) {
      const std::string why = i18n::localize("host.dialog.no_keychain_note").toStdString();
      failures.push_back(i18n::localize(hosts::secret_job_message_key(job), {{"error", why}}).toStdString());
      continue;
    }
    if (auto failure = hosts::run_secret_job(*secrets, job)) {
      failures.push_back(i18n::localize(failure->message_key, {{"error", failure->error}}).toStdString());
      continue;
    }
    // As the store's own jobs do: the next sync round publishes what changed.
    store.update([&](hosts::HostData& d) { hosts::record_secret_outcome(d, job.id, true); });
  }
}

std::optional<bool> saved(host::HostStore& store, const std::optional<keychain::SecretId>& id) {
  if (!id) return std::nullopt;
  auto secrets = store.secret_store();
  if (!secrets) return false;
  auto value = secrets->get(*id);  // wiped when dropped
  return value && value->has_value();
}

// What the plan's change stores: a moved secret is read under its earlier key first.
hosts::SecretChange resolve(host::HostStore& store, cli::PasswordChange change) {
  if (auto* value = std::get_if<base::SecretString>(&change)) return std::move(*value);
  if (std::holds_alternative<hosts::ClearSecret>(change)) return hosts::ClearSecret{};
  if (const auto* move = std::get_if<cli::MoveSecret>(&change)) {
    auto secrets = store.secret_store();
    auto value = secrets ? secrets->get(move->from) : std::unexpected(std::string());
    if (value && *value) return std::move(**value);
  }
  return hosts::KeepSecret{};
}

std::optional<hosts::SecretPlan> resolve(host::HostStore& store, std::optional<cli::PasswordPlan> plan) {
  if (!plan) return std::nullopt;
  return hosts::SecretPlan{plan->id, resolve(store, std::move(plan->change))};
}

std::string host_reply(host::HostStore& store, hosts::Id id) {
  for (const auto& entry : cli::build_cli_host_list(store.data())) {
    if (entry.host.id != id) continue;
    cli::CliHost host = entry.details;
    host.password_saved = saved(store, entry.password_ref);
    if (host.route)
      if (auto* proxy = std::get_if<cli::route::Proxy>(&*host.route))
        proxy->password_saved = saved(store, entry.proxy_password_ref);
    return cli::write_cli_reply(cli::reply::Host{std::move(host)});
  }
  return refuse(CliErrorCode::HostNotFound, "cli.change.host_gone");
}

std::string credential_reply(host::HostStore& store, hosts::Id id) {
  for (const auto& entry : cli::build_cli_credential_list(store.data())) {
    const hosts::Credential* c = store.data().find_credential(id);
    if (!c || entry.credential.id != c->keychain_id) continue;
    cli::CliCredential credential = entry.credential;
    credential.password_saved = saved(store, entry.password_ref);
    credential.passphrase_saved = saved(store, entry.passphrase_ref);
    return cli::write_cli_reply(cli::reply::Credential{std::move(credential)});
  }
  return refuse(CliErrorCode::CredentialNotFound, "cli.change.credential_gone");
}

hosts::CredentialKind kind_of(cli::CredentialKindField k) {
  if (k == cli::CredentialKindField::Key) return hosts::CredentialKind::Key;
  if (k == cli::CredentialKindField::Agent) return hosts::CredentialKind::Agent;
  return hosts::CredentialKind::Password;
}

bool has_value(const cli::NullableField<base::SecretString>& s) {
  return s && *s;
}

hosts::SecretChange plan_of(cli::NullableField<base::SecretString> given) {
  if (!given) return hosts::KeepSecret{};
  if (!*given) return hosts::ClearSecret{};
  return std::move(**given);
}

std::string key_failure(const hosts::CliCredentialFailure& failure) {
  if (failure.problem == hosts::CliCredentialProblem::GoneAfterSave)
    return refuse(CliErrorCode::CredentialNotFound, "cli.change.credential_gone");
  const char* key = failure.problem == hosts::CliCredentialProblem::KeyNotCopied ? "cli.change.key_not_copied"
                                                                                 : "cli.change.key_not_saved";
  const QString error = failure.error ? credential::describe_key_file_error(*failure.error) : QString();
  return refuse(CliErrorCode::SaveFailed, key, {{"error", error.toStdString()}});
}

}  // namespace

std::string describe_cli_change_error(const std::vector<std::string>& failures) {
  std::string out;
  for (const auto& text : failures)
    out = out.empty() ? text : i18n::localize("cli.change.failures", {{"before", out}, {"next", text}}).toStdString();
  return cli::write_cli_reply(CliError{CliErrorCode::SaveFailed, out});
}

std::string create_or_update_cli_host(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                      cli::HostFields fields) {
  auto plan = cli::validate_cli_host(store.data(), mode, key, std::move(fields));
  if (!plan) {
    if (const auto* error = std::get_if<CliError>(&plan.error())) return cli::write_cli_reply(*error);
    return refuse_with(
        CliErrorCode::BadRequest,
        host::form_message_text(host::describe_host_draft_error(std::get<hosts::HostDraftError>(plan.error()))));
  }
  // Both secrets are settled before the store changes: an update drops entries that no
  // longer apply, and a moved one must be read first.
  hosts::CliHostChange change{std::move(plan->draft), std::move(plan->group), resolve(store, std::move(plan->password)),
                              resolve(store, std::move(plan->proxy_password))};
  hosts::CliSave save =
      store.update([&](hosts::HostData& d) { return hosts::save_cli_host(d, std::move(change), mode, key); });
  std::vector<std::string> failures = notice_texts(save.notices);
  if (!save.id) return refuse(CliErrorCode::HostNotFound, "cli.change.host_gone");
  run_jobs(store, save.jobs, failures);
  if (!failures.empty()) return describe_cli_change_error(failures);
  return host_reply(store, *save.id);
}

std::string create_or_update_cli_credential(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                            cli::CredentialFields f) {
  const hosts::Credential* stored = mode == hosts::SaveMode::Update ? store.data().find_credential(key) : nullptr;
  if (mode == hosts::SaveMode::Update && !stored)
    return refuse(CliErrorCode::CredentialNotFound, "cli.change.credential_gone");
  hosts::CredentialKind kind = hosts::CredentialKind::Password;
  if (f.kind)
    kind = kind_of(*f.kind);
  else if (stored)
    kind = stored->kind;
  else if (f.key_path || f.private_key)
    kind = hosts::CredentialKind::Key;
  hosts::CredentialDraft draft = stored ? hosts::credential_fields_of(*stored) : hosts::CredentialDraft{};
  draft.kind = kind;
  if (f.name) draft.name = *f.name;
  if (f.user) draft.username = *f.user;
  if (kind != hosts::CredentialKind::Key) draft.key_path.reset();
  if ((f.key_path || f.private_key) && kind != hosts::CredentialKind::Key)
    return refuse(CliErrorCode::BadRequest, "cli.credential.key_without_kind");
  if (has_value(f.password) && kind != hosts::CredentialKind::Password)
    return refuse(CliErrorCode::BadRequest, "cli.credential.password_without_kind");
  if (has_value(f.passphrase) && kind != hosts::CredentialKind::Key)
    return refuse(CliErrorCode::BadRequest, "cli.credential.passphrase_without_kind");
  if (f.key_path && f.private_key) return refuse(CliErrorCode::BadRequest, "cli.credential.two_keys");

  std::optional<keys::SecretBytes> pasted;
  bool encrypted = false;
  if (f.key_path) {
    const std::filesystem::path path(*f.key_path);
    std::error_code ec;
    if (!path.is_absolute())
      return refuse(CliErrorCode::BadRequest, "cli.credential.key_not_absolute", {{"path", *f.key_path}});
    if (!std::filesystem::is_regular_file(path, ec))
      return refuse(CliErrorCode::BadRequest, "cli.credential.key_missing", {{"path", *f.key_path}});
    draft.key_path = *f.key_path;
  } else if (f.private_key) {
    auto key_text = keys::normalize_private_key(f.private_key->view());
    f.private_key.reset();
    if (!key_text)
      return refuse_with(CliErrorCode::BadRequest, credential::describe_pasted_key_error(key_text.error()));
    if (!store.keys_folder()) return refuse(CliErrorCode::SaveFailed, "cli.credential.no_key_dir");
    const std::string_view text = key_text->text.view();
    pasted.emplace(text.begin(), text.end());
    encrypted = key_text->encrypted;
    draft.key_path = "(pasted key)";
  }
  auto normalized = hosts::normalize_credential(std::move(draft));
  if (!normalized)
    return refuse_with(CliErrorCode::BadRequest, credential::describe_credential_draft_error(normalized.error()));

  hosts::SecretChange password =
      kind == hosts::CredentialKind::Password ? plan_of(std::move(f.password)) : hosts::KeepSecret{};
  hosts::SecretChange passphrase = hosts::KeepSecret{};
  if (kind == hosts::CredentialKind::Key) {
    passphrase = plan_of(std::move(f.passphrase));
    // A pasted key without a passphrase keeps none; one with it keeps only a non-empty one.
    if (pasted) {
      const auto* value = std::get_if<base::SecretString>(&passphrase);
      if (!encrypted || (value && value->view().empty())) passphrase = hosts::ClearSecret{};
    }
  }
  auto save = store.update([&](hosts::HostData& d) {
    return hosts::save_cli_credential(d, mode, key,
                                      hosts::CliCredentialChange{std::move(*normalized), std::move(pasted),
                                                                 std::move(password), std::move(passphrase)});
  });
  if (!save) return key_failure(save.error());
  std::vector<std::string> failures = notice_texts(save->notices);
  run_jobs(store, save->jobs, failures);
  if (!failures.empty()) return describe_cli_change_error(failures);
  return credential_reply(store, *save->id);
}

}  // namespace korvane::workspace

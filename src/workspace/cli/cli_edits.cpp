#include "workspace/cli/cli_edits.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include "cli/host_validation.h"
#include "cli/listing.h"
#include "credential/credential_texts.h"
#include "host/host_readers.h"
#include "host_store/store.h"
#include "host_store/store_notices.h"
#include "hosts/data/companion_saves.h"
#include "hosts/data/sync_marks.h"
#include "hosts/secrets/host_secrets.h"
#include "i18n/i18n.h"
#include "keychain/call_watch.h"
#include "keychain/keychain_error.h"
#include "keys/normalize.h"
#include "workspace/services/keychain_patience.h"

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

// Whether each of `ids` is saved, by the keychain's answer.
using SavedFlags = std::vector<std::pair<keychain::SecretId, bool>>;

std::optional<bool> saved(const SavedFlags& flags, const std::optional<keychain::SecretId>& id) {
  if (!id) return std::nullopt;
  for (const auto& [known, is_saved] : flags)
    if (known == *id) return is_saved;
  return std::nullopt;  // an entry that came to stand for it meanwhile
}

// The refusal of a change whose record was saved but not all of its secrets: a code of its
// own, so that a script does not make the record again, and the record's id.
std::string joined(const std::vector<std::string>& failures) {
  std::string out;
  for (const auto& text : failures)
    out = out.empty() ? text : i18n::localize("cli.change.failures", {{"before", out}, {"next", text}}).toStdString();
  return out;
}

// What the last of a change's jobs for `id` left in the keychain; none when no job wrote it.
std::optional<bool> written(const SavedFlags& ran, const keychain::SecretId& id) {
  std::optional<bool> out;
  for (const auto& [known, is_saved] : ran)
    if (known == id) out = is_saved;
  return out;
}

std::string secret_refusal(const std::string& id, const std::vector<std::string>& failures) {
  return refuse(CliErrorCode::SecretNotSaved, "cli.change.secret_not_saved", {{"id", id}, {"error", joined(failures)}});
}

// The save's keychain work, off the UI thread: its jobs in order, then whether each of
// `asked` is saved. Back on the UI thread the records of the jobs that ran are stamped for
// sync, as the store's own jobs are, and `finish` makes the reply from the flags. Failures
// of the store's own step (`failures`) make the change's refusal; those of the secrets
// alone, the refusal that names the saved record (`saved_id`).
void finish_on_keychain(host::HostStore& store, std::vector<hosts::SecretJob> jobs, std::vector<std::string> failures,
                        std::vector<keychain::SecretId> asked, std::string saved_id,
                        std::function<std::string(host::HostStore&, const SavedFlags&)> finish, CliReply reply) {
  auto pending = std::make_shared<std::vector<hosts::SecretJob>>(std::move(jobs));
  store.run_with_keychain([pending, failures = std::move(failures), asked = std::move(asked),
                           saved_id = std::move(saved_id), finish = std::move(finish),
                           reply = std::move(reply)](keychain::CredentialStore* secrets) mutable {
    // What each job that ran left in the keychain: a value saved, or the entry removed.
    SavedFlags ran;
    std::vector<std::string> unsaved;
    for (const auto& job : *pending) {
      if (!secrets) {
        const std::string why = i18n::localize("host.dialog.no_keychain_note").toStdString();
        unsaved.push_back(i18n::localize(hosts::secret_job_message_key(job), {{"error", why}}).toStdString());
      } else if (auto failure = hosts::run_secret_job(*secrets, job)) {
        unsaved.push_back(i18n::localize(failure->message_key, {{"error", failure->error}}).toStdString());
      } else {
        ran.emplace_back(job.id, job.value.has_value());
      }
    }
    pending.reset();  // the secrets written are wiped here, not on the UI thread's turn
    SavedFlags flags;
    // A refusal says nothing of them: a keychain that failed is not asked again.
    // For the entries this change wrote, their job's report is trusted; only the others are
    // read back.
    if (failures.empty() && unsaved.empty())
      for (const auto& id : asked) {
        if (auto known = written(ran, id)) {
          flags.emplace_back(id, *known);
          continue;
        }
        auto value = secrets ? secrets->get(id) : std::unexpected(std::string());  // wiped when dropped
        flags.emplace_back(id, value && value->has_value());
      }
    return std::function<void(host::HostStore&)>([ran = std::move(ran), failures = std::move(failures),
                                                  unsaved = std::move(unsaved), saved_id = std::move(saved_id),
                                                  flags = std::move(flags), finish = std::move(finish),
                                                  reply = std::move(reply)](host::HostStore& s) mutable {
      if (!ran.empty())
        s.update([&](hosts::HostData& d) {
          for (const auto& [id, _] : ran) hosts::record_secret_outcome(d, id, true);
        });
      if (!failures.empty()) {
        failures.insert(failures.end(), unsaved.begin(), unsaved.end());
        reply(describe_cli_change_error(failures));
      } else {
        reply(unsaved.empty() ? finish(s, flags) : secret_refusal(saved_id, unsaved));
      }
    });
  });
}

// Secrets read ahead of a save, by the entry they are read from: the text (none: no entry),
// or why it could not be read.
using ReadSecret = std::expected<std::optional<base::SecretString>, std::string>;
using ReadAhead = std::vector<std::pair<keychain::SecretId, ReadSecret>>;

// All of them within one patience of the keychain (the last try runs on the UI thread), a
// person's when the keychain will ask the user to unlock. Without a keychain there is
// nothing to move.
ReadAhead read_ahead(keychain::CredentialStore* secrets, const std::vector<keychain::SecretId>& ids) {
  ReadAhead out;
  if (!secrets) {
    for (const auto& id : ids) out.emplace_back(id, std::optional<base::SecretString>{});
    return out;
  }
  const auto patience = patience_for(*secrets, kKeychainPatience, kKeychainPromptPatience, [&] {
    return std::ranges::any_of(ids, [&](const keychain::SecretId& id) {
      return secrets->would_prompt(keychain::KeychainOperation::Read, id);
    });
  });
  if (!patience) {
    for (const auto& id : ids)
      out.emplace_back(id, std::unexpected(keychain_silent_text(keychain::KeychainOperation::Read, kKeychainPatience)));
    return out;
  }
  keychain::CallWatch watch(*secrets, *patience);
  for (const auto& id : ids) out.emplace_back(id, secrets->get(id));
  if (watch.end())
    for (auto& [id, value] : out)
      if (!value) value = std::unexpected(keychain_silent_text(keychain::KeychainOperation::Read, *patience));
  return out;
}

// Why a moved secret could not be read, if one could not.
std::optional<std::string> unread_move(const ReadAhead& read) {
  for (const auto& [from, value] : read)
    if (!value) return value.error();
  return std::nullopt;
}

// The earlier entries of the secrets that follow their host to a new login.
std::vector<keychain::SecretId> moves_of(const cli::HostChangePlan& plan) {
  std::vector<keychain::SecretId> out;
  for (const auto* p : {&plan.password, &plan.proxy_password})
    if (*p)
      if (const auto* move = std::get_if<cli::MoveSecret>(&(*p)->change)) out.push_back(move->from);
  return out;
}

// What the plan's change stores: a moved secret is what was read under its earlier entry.
hosts::SecretChange resolve(cli::PasswordChange change, ReadAhead& read) {
  if (auto* value = std::get_if<base::SecretString>(&change)) return std::move(*value);
  if (std::holds_alternative<hosts::ClearSecret>(change)) return hosts::ClearSecret{};
  if (const auto* move = std::get_if<cli::MoveSecret>(&change))
    for (auto& [from, value] : read)
      if (from == move->from && value && *value) return std::move(**value);
  return hosts::KeepSecret{};
}

std::optional<hosts::SecretPlan> resolve(std::optional<cli::PasswordPlan> plan, ReadAhead& read) {
  if (!plan) return std::nullopt;
  return hosts::SecretPlan{plan->id, resolve(std::move(plan->change), read)};
}

// The one entry of a host or a credential, as the lists would hold it; none once it is gone.
std::optional<cli::CliHostEntry> host_entry(const host::HostStore& store, hosts::Id id) {
  const hosts::Host* h = store.data().find_any_host(id);
  return h ? std::optional(cli::build_cli_host_entry(store.data(), *h)) : std::nullopt;
}

std::optional<cli::CliCredentialEntry> credential_entry(const host::HostStore& store, hosts::Id id) {
  const hosts::Credential* c = store.data().find_credential(id);
  return c ? std::optional(cli::build_cli_credential_entry(store.data(), *c)) : std::nullopt;
}

std::string host_reply(host::HostStore& store, hosts::Id id, const SavedFlags& flags) {
  auto entry = host_entry(store, id);
  if (!entry) return refuse(CliErrorCode::HostNotFound, "cli.change.host_gone");
  cli::CliHost host = std::move(entry->details);
  host.password_saved = saved(flags, entry->password_ref);
  if (host.route)
    if (auto* proxy = std::get_if<cli::route::Proxy>(&*host.route))
      proxy->password_saved = saved(flags, entry->proxy_password_ref);
  return cli::write_cli_reply(cli::reply::Host{std::move(host)});
}

std::string credential_reply(host::HostStore& store, hosts::Id id, const SavedFlags& flags) {
  auto entry = credential_entry(store, id);
  if (!entry) return refuse(CliErrorCode::CredentialNotFound, "cli.change.credential_gone");
  cli::CliCredential credential = std::move(entry->credential);
  credential.password_saved = saved(flags, entry->password_ref);
  credential.passphrase_saved = saved(flags, entry->passphrase_ref);
  return cli::write_cli_reply(cli::reply::Credential{std::move(credential)});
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
  return cli::write_cli_reply(CliError{CliErrorCode::SaveFailed, joined(failures)});
}

namespace {

// The entries the reply says are saved or not.
std::vector<keychain::SecretId> asked_for_host(const host::HostStore& store, hosts::Id id) {
  std::vector<keychain::SecretId> out;
  if (auto entry = host_entry(store, id))
    for (const auto& ref : {entry->password_ref, entry->proxy_password_ref})
      if (ref) out.push_back(*ref);
  return out;
}

std::vector<keychain::SecretId> asked_for_credential(const host::HostStore& store, hosts::Id id) {
  std::vector<keychain::SecretId> out;
  if (auto entry = credential_entry(store, id))
    for (const auto& ref : {entry->password_ref, entry->passphrase_ref})
      if (ref) out.push_back(*ref);
  return out;
}

std::string public_host_id(const host::HostStore& store, hosts::Id id) {
  auto entry = host_entry(store, id);
  return entry ? entry->details.id : std::string();
}

std::string public_credential_id(const host::HostStore& store, hosts::Id id) {
  const hosts::Credential* c = store.data().find_credential(id);
  return c ? c->keychain_id : std::string();
}

std::optional<std::string> commit_host(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                       cli::HostChangePlan plan, ReadAhead read, CliReply& reply) {
  // Both secrets are settled before the store changes: an update drops entries that no
  // longer apply, and a moved one must be in hand first. One that could not be read stays
  // where it is, with its host unchanged: the update would drop it with nothing in its place.
  if (auto unread = unread_move(read)) return describe_cli_change_error({std::move(*unread)});
  hosts::CliHostChange change{std::move(plan.draft), std::move(plan.group), resolve(std::move(plan.password), read),
                              resolve(std::move(plan.proxy_password), read)};
  hosts::CliSave save =
      store.update([&](hosts::HostData& d) { return hosts::save_cli_host(d, std::move(change), mode, key); });
  std::vector<std::string> failures = notice_texts(save.notices);
  if (save.refused) return describe_cli_change_error(failures);
  if (!save.id) return refuse(CliErrorCode::HostNotFound, "cli.change.host_gone");
  const hosts::Id id = *save.id;
  finish_on_keychain(
      store, std::move(save.jobs), std::move(failures), asked_for_host(store, id), public_host_id(store, id),
      [id](host::HostStore& s, const SavedFlags& flags) { return host_reply(s, id, flags); }, std::move(reply));
  return std::nullopt;
}

// How often a change whose moved secret was read while the records changed is checked
// anew; the last time the reads hold the UI thread, so that nothing changes under them
// (for one patience of the keychain at most, however many secrets move: a person's when
// the keychain asks them to unlock it).
constexpr int kHostTries = 3;

// A refusal to send at once, or none once the reply went to the keychain work.
std::optional<std::string> save_host(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                     cli::HostFields fields, CliReply& reply, int tries) {
  auto plan = cli::validate_cli_host(store.data(), mode, key, fields);
  if (!plan) {
    if (const auto* error = std::get_if<CliError>(&plan.error())) return cli::write_cli_reply(*error);
    return refuse_with(
        CliErrorCode::BadRequest,
        host::form_message_text(host::describe_host_draft_error(std::get<hosts::HostDraftError>(plan.error()))));
  }
  auto moves = moves_of(*plan);
  if (moves.empty()) return commit_host(store, mode, key, std::move(*plan), {}, reply);
  if (tries <= 1)
    return commit_host(store, mode, key, std::move(*plan), read_ahead(store.secret_store().get(), moves), reply);
  struct Held {
    cli::HostFields fields;
    cli::HostChangePlan plan;
    CliReply reply;
  };
  auto held = std::make_shared<Held>(Held{std::move(fields), std::move(*plan), std::move(reply)});
  const std::uint64_t revision = store.revision();
  store.run_with_keychain(
      [held, moves = std::move(moves), revision, mode, key, tries](keychain::CredentialStore* secrets) {
        auto read = std::make_shared<ReadAhead>(read_ahead(secrets, moves));
        return std::function<void(host::HostStore&)>([held, read, revision, mode, key, tries](host::HostStore& s) {
          std::optional<std::string> now;
          if (s.revision() != revision)
            now = save_host(s, mode, key, std::move(held->fields), held->reply, tries - 1);
          else
            now = commit_host(s, mode, key, std::move(held->plan), std::move(*read), held->reply);
          if (now) held->reply(std::move(*now));
        });
      });
  return std::nullopt;
}

std::optional<std::string> save_credential(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                           cli::CredentialFields f, CliReply& reply) {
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
  if (save->refused) return describe_cli_change_error(failures);
  const hosts::Id id = *save->id;
  finish_on_keychain(
      store, std::move(save->jobs), std::move(failures), asked_for_credential(store, id),
      public_credential_id(store, id),
      [id](host::HostStore& s, const SavedFlags& flags) { return credential_reply(s, id, flags); }, std::move(reply));
  return std::nullopt;
}

}  // namespace

void create_or_update_cli_host(host::HostStore& store, hosts::SaveMode mode, hosts::Id key, cli::HostFields fields,
                               CliReply reply) {
  if (auto now = save_host(store, mode, key, std::move(fields), reply, kHostTries)) reply(std::move(*now));
}

void create_or_update_cli_credential(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                     cli::CredentialFields fields, CliReply reply) {
  if (auto now = save_credential(store, mode, key, std::move(fields), reply)) reply(std::move(*now));
}

}  // namespace korvane::workspace

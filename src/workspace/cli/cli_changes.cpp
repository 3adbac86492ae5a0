/*
 * Turns each queued command-line change into a call on the hosts store and a written reply. The
 * drain loop hands a change to a visitor, which picks the handler for its type. Deletions are
 * planned against the current data, applied in a store update and answered before the handler
 * returns. Creations and updates go on to the save functions, which take over the reply because
 * keychain work may finish it later.
 */
#include "workspace/cli/cli_changes.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/unicode.h"
#include "cli/cli_server.h"
#include "cli/host_changes.h"
#include "host_store/store.h"
#include "host_store/store_notices.h"
#include "hosts/data/companion_ops.h"
#include "i18n/i18n.h"
#include "workspace/cli/cli_edits.h"
#include "workspace/cli/cli_server_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

// Folds the notices into one text, pair by pair: for A, B and C it joins A with B, then that
// result with C. Notices without a description are skipped, so the result can be empty.
std::string describe_failures(const std::vector<hosts::DataEvent>& notices) {
  std::string out;
  for (const auto& notice : notices) {
    auto text = host::describe_store_notice(notice);
    if (!text) continue;
    out = out.empty()
              ? text->toStdString()
              : i18n::localize("cli.change.failures", {{"before", out}, {"next", text->toStdString()}}).toStdString();
  }
  return out;
}

std::string delete_host(Workspace& w, const cli::change::DeleteHost& c) {
  auto plan = cli::plan_host_deletion(w.hosts()->data(), c.host, c.force);
  if (!plan) return cli::write_cli_reply(plan.error());
  const hosts::CliHostRemoval removal =
      w.hosts()->update([&](hosts::HostData& data) { return hosts::remove_cli_host(data, plan->id); });
  // The plan only read the data; the update reports for itself whether the record was there to
  // remove.
  if (!removal.removed)
    return cli::write_cli_reply(
        cli::CliError{cli::CliErrorCode::HostNotFound, i18n::localize("cli.change.host_missing").toStdString()});
  // A removal that raised notices is answered as a failed save, even though the record was found
  // and removed.
  if (!removal.notices.empty())
    return cli::write_cli_reply(cli::CliError{cli::CliErrorCode::SaveFailed, describe_failures(removal.notices)});
  return cli::write_cli_reply(plan->reply);
}

std::string delete_credential(Workspace& w, const cli::change::DeleteCredential& c) {
  auto plan = cli::plan_credential_deletion(w.hosts()->data(), c.credential);
  if (!plan) return cli::write_cli_reply(plan.error());
  const hosts::CliCredentialRemoval removal =
      w.hosts()->update([&](hosts::HostData& data) { return hosts::remove_cli_credential(data, plan->id); });
  if (!removal.removed) return cli::write_cli_reply(cli::credential_not_found_error(c.credential));
  if (!removal.notices.empty())
    return cli::write_cli_reply(cli::CliError{cli::CliErrorCode::SaveFailed, describe_failures(removal.notices)});
  // The released hosts are summarised from the data as it stands after the removal.
  return cli::write_cli_reply(cli::reply::CredentialDeleted{
      std::move(plan->credential), cli::released_summaries(w.hosts()->data(), removal.released_hosts)});
}

// The request names the host by its public id; the save needs the store's own id, so it is looked
// up first.
void update_host(Workspace& w, const cli::change::UpdateHost& c, CliReply reply) {
  auto found = cli::find_saved_host_by_id(w.hosts()->data(), c.host);
  if (!found) return reply(cli::write_cli_reply(found.error()));
  create_or_update_cli_host(*w.hosts(), hosts::SaveMode::Update, (*found)->id, c.fields, std::move(reply));
}

void update_credential(Workspace& w, const cli::change::UpdateCredential& c, CliReply reply) {
  const std::string_view wanted = base::trim_unicode_white(c.credential);
  // The loop must end with the save: the reply has been moved away by then, and the save may
  // change the list being walked.
  for (const auto& credential : w.hosts()->data().credentials)
    if (credential.keychain_id == wanted)
      return create_or_update_cli_credential(*w.hosts(), hosts::SaveMode::Update, credential.id, c.fields,
                                             std::move(reply));
  reply(cli::write_cli_reply(cli::credential_not_found_error(c.credential)));
}

}  // namespace

void apply_cli_change(Workspace& w, const cli::CliChange& change, CliReply reply) {
  // The visitor holds the reply by reference, and one overload runs per change, so it is moved
  // from at most once.
  struct Visit {
    Workspace& w;
    CliReply& reply;
    void operator()(const cli::change::CreateHost& c) const {
      // A new record has no id yet, so the key passed is 0.
      create_or_update_cli_host(*w.hosts(), hosts::SaveMode::Create, 0, c.fields, std::move(reply));
    }
    void operator()(const cli::change::UpdateHost& c) const { update_host(w, c, std::move(reply)); }
    void operator()(const cli::change::CreateCredential& c) const {
      create_or_update_cli_credential(*w.hosts(), hosts::SaveMode::Create, 0, c.fields, std::move(reply));
    }
    void operator()(const cli::change::UpdateCredential& c) const { update_credential(w, c, std::move(reply)); }
    void operator()(const cli::change::DeleteHost& c) const { reply(delete_host(w, c)); }
    void operator()(const cli::change::DeleteCredential& c) const { reply(delete_credential(w, c)); }
  };
  std::visit(Visit{w, reply}, change);
}

void take_cli_changes(Workspace& w) {
  cli::CliServer* server = cli_server_of(w);
  if (!server) return;
  // The callback owns the pending reply, since a save can answer after this iteration has dropped
  // `pending`.
  while (auto pending = server->take_pending_change())
    apply_cli_change(w, pending->change,
                     [reply = std::move(pending->reply)](std::string text) mutable { reply.send(std::move(text)); });
}

void take_cli_terminal_runs(Workspace& w) {
  cli::CliServer* server = cli_server_of(w);
  if (!server) return;
  while (auto pending = server->take_pending_terminal_run()) pending->start(true);
}

}  // namespace korvane::workspace

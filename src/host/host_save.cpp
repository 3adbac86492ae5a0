/*
 * Confirming the form reads its values into a checked save, applies that save in one store update
 * and reports the first problem as a notice. Inside the update the host is written first, because
 * the keychain jobs queued after it are named from the saved host. A password or proxy password
 * left unchanged whose entry name differs after the save is collected as a move, and the moves
 * start once the update has returned. Each move reads the old entry on the executor, then returns
 * to the UI thread to queue the write and any delete.
 */
#include "host/host_save.h"

#include <algorithm>

#include "host/host_form.h"
#include "hosts/data/store_ops.h"
#include "hosts/secrets/host_secrets.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::host {

namespace {

using keychain::SecretId;

struct SecretMove {
  SecretId from;
  SecretId to;
  bool release = false;  // the save released the old entry: delete it once copied
};

// Gives the first key of that kind among the host's secret keys, or nothing when the host has
// none.
std::optional<SecretId> key_of_kind(const hosts::HostData& d, const hosts::Host& host, SecretId::Kind kind) {
  for (auto& id : hosts::host_secret_keys(d, host))
    if (id.kind == kind) return id;
  return std::nullopt;
}

// Takes back the delete the store queued for `id`, if it did.
bool take_back_delete(hosts::HostData& d, const SecretId& id) {
  // A job without a value is a delete, so a queued write to the same entry is left alone.
  auto it = std::find_if(d.secret_jobs.begin(), d.secret_jobs.end(),
                         [&](const hosts::SecretJob& j) { return !j.value && j.id == id; });
  if (it == d.secret_jobs.end()) return false;
  d.secret_jobs.erase(it);
  return true;
}

// A change holding neither a set nor a clear queues nothing.
void queue_change(hosts::HostData& d, const EntryChange& change) {
  if (const auto* set = std::get_if<SecretSet>(&change.change))
    d.secret_jobs.push_back({change.entry, set->text});
  else if (std::holds_alternative<SecretClear>(change.change))
    d.secret_jobs.push_back({change.entry, std::nullopt});
}

// The old entry is read off the UI thread; the write and the release join the store's jobs.
// A failed read leaves the old entry where it is, so nothing is lost.
void start_secret_move(const std::shared_ptr<HostEditorStore>& store, SecretMove move) {
  auto secrets = store->secret_store();
  if (!secrets) return;
  // The weak pointer keeps a pending read from holding the editor store alive. If the store is
  // gone when the result arrives, neither job is queued and the old entry stays.
  std::weak_ptr<HostEditorStore> weak = store;
  base::Executor::shared().post([weak, secrets, move = std::move(move)] {
    auto got = secrets->get(move.from);
    if (!got) return;
    auto value = std::make_shared<std::optional<base::SecretString>>(std::move(*got));
    ui::post_to_ui([weak, move, value] {
      auto alive = weak.lock();
      if (!alive) return;
      // A missing or empty old secret gives the new entry no write, but a requested release still
      // goes ahead. The write is queued ahead of the delete.
      if (*value && !(*value)->empty()) alive->queue_secret_job({move.to, **value});
      if (move.release) alive->queue_secret_job({move.from, std::nullopt});
      alive->flush_store_effects();
    });
  });
}

}  // namespace

namespace {

// Null means the message has no input to mark; the TOTP case also yields it when the form has no
// such fields.
shared::TextInput* input_of(const HostForm& form, FormInput input) {
  const auto secret = [](const SecretFields* fields) { return fields ? fields->secret_input() : nullptr; };
  switch (input) {
    case FormInput::None: return nullptr;
    case FormInput::Address: return form.address;
    case FormInput::Port: return form.port;
    case FormInput::ProxyHost: return form.proxy_host;
    case FormInput::ProxyPort: return form.proxy_port;
    case FormInput::ProxyUsername: return form.proxy_username;
    case FormInput::ProxyCommand: return form.proxy_command;
    case FormInput::TotpSecret: return secret(form.totp_secret);
    case FormInput::SerialDevice: return form.serial_device;
    case FormInput::SerialBaud: return form.serial_baud;
    case FormInput::LineDelay: return form.line_delay;
    case FormInput::CharacterDelay: return form.character_delay;
  }
  return nullptr;
}

}  // namespace

void show_form_message(HostForm& form, const FormMessage& message) {
  shared::push_notification(form.window(),
                            shared::form_error_notification(form_message_text(message), input_of(form, message.input)));
}

bool write_host_save(const std::shared_ptr<HostEditorStore>& store, std::optional<hosts::Id> editing, HostSave save) {
  bool saved = false;
  std::vector<SecretMove> moves;
  store->update([&](hosts::HostData& d) {
    // A copy, since the entry names from before the save are needed after `save_host` has changed
    // the stored host.
    std::optional<hosts::Host> before;
    if (editing)
      if (const auto* h = d.find_host(*editing)) before = *h;
    std::optional<hosts::Id> id;
    if (editing) {
      if (hosts::save_host(d, *editing, save.draft)) id = editing;
    } else {
      id = hosts::add_host(d, save.draft);
    }
    // A refused host ends the update here, with no job queued, no move collected and `saved` still
    // false.
    if (!id) return;
    saved = true;
    const hosts::Host& host = *d.find_host(*id);
    if (before) {
      // The flag says whether the save carries its own change for that kind; if so, that change is
      // queued below and no move is made.
      const std::pair<SecretId::Kind, bool> kinds[] = {{SecretId::Kind::Password, save.password.has_value()},
                                                       {SecretId::Kind::Proxy, save.proxy_password.has_value()}};
      for (const auto& [kind, changed] : kinds) {
        if (changed) continue;
        const auto from = key_of_kind(d, *before, kind);
        const auto to = key_of_kind(d, host, kind);
        // A delete the store already queued for the old entry could run before the text is read.
        // It is taken back here, and its having existed becomes `release`, so the delete is queued
        // again only after the read.
        if (from && to && !(*from == *to)) moves.push_back({*from, *to, take_back_delete(d, *from)});
      }
    }
    if (save.password) queue_change(d, *save.password);
    if (save.proxy_password) queue_change(d, *save.proxy_password);
    // These entries are named by the host's public id, which for a new host is known only once it
    // has been added.
    if (save.totp_secret) d.secret_jobs.push_back({SecretId::totp(host.public_id), std::move(*save.totp_secret)});
    for (auto& [rule_id, text] : save.rule_secrets) {
      d.secret_jobs.push_back({SecretId::login_rule(host.public_id, rule_id), text});
      text.clear();
    }
  });
  for (auto& move : moves) start_secret_move(store, std::move(move));
  return saved;
}

bool save_host_form(HostForm& form) {
  bool open_advanced = false;
  auto save = read_host_save(form.values(), &open_advanced);
  if (!save) {
    if (open_advanced) {
      // The advanced part is opened and rendered before the message, which may concern an input
      // inside it.
      form.advanced_open = true;
      form.render();
    }
    show_form_message(form, save.error());
    return false;
  }
  if (!write_host_save(form.store, form.editing, std::move(*save))) {
    show_form_message(form, {"host.dialog.save_refused", {}});
    return false;
  }
  // Cleared only after a successful save, so a refused one leaves the typed secrets in place for
  // another try.
  form.clear_secret_inputs();
  return true;
}

}  // namespace korvane::host

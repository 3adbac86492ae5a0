/*
 * Turns the payload of one request into the JSON text of one reply. admit_cli_request comes first:
 * it either finishes the reply itself, for an activation or a refusal, or hands out an
 * AdmittedRequest, which serve_cli_request passes to the matching handler in Serve. Handlers read
 * the shared lists under their mutexes and copy what they need, so that the backend is called with
 * none of those locks held. Changes to hosts and credentials are not made here but submitted to
 * state.changes, whose answer is the reply.
 */
#include "cli/request.h"

#include "cli/reply.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

std::string error_reply(CliErrorCode code, std::string message) {
  return write_cli_reply(CliError{code, std::move(message)});
}

// Leaves the activation in state.launch_requests for take_launch_requests. The optional is set
// even without a link, so an empty list means "activated, nothing to open" and none means no
// activation.
std::string serve_activation(std::optional<OpenLink> open, CliServerState& state) {
  {
    std::lock_guard lock(state.launch_mutex);
    // Only when unset: emplace on a filled optional would throw away links queued by earlier
    // activations.
    if (!state.launch_requests) state.launch_requests.emplace();
    if (open) state.launch_requests->push_back(std::move(*open));
  }
  // Called after the request is stored, so the callback can find it, and outside the lock, so it
  // can call take_launch_requests without blocking on launch_mutex.
  if (state.on_activate) state.on_activate();
  return write_cli_reply(reply::Activated{});
}

std::string answer_list(const request::List& r, CliServerState& state) {
  reply::Hosts out;
  std::shared_lock lock(state.hosts_mutex);
  for (const auto& entry : state.hosts)
    if (host_entry_matches(entry, r.query)) out.hosts.push_back(entry.summary);
  // `out` holds copies, so the JSON is written without keeping replace_cli_lists waiting.
  lock.unlock();
  return write_cli_reply(out);
}

// The saved flags go out as the entries hold them; unlike answer_show_credential, this does not
// ask the backend.
std::string answer_credentials(const request::ListCredentials& r, CliServerState& state) {
  reply::Credentials out;
  std::shared_lock lock(state.credentials_mutex);
  for (const auto& entry : state.credentials)
    if (credential_entry_matches(entry, r.query)) out.credentials.push_back(entry.credential);
  lock.unlock();
  return write_cli_reply(out);
}

// Returns a copy because the pointer found is good only under the lock: replace_cli_lists may swap
// the list out and destroy it right after.
std::expected<CliHostEntry, CliError> copy_host_entry(CliServerState& state, std::string_view id) {
  std::shared_lock lock(state.hosts_mutex);
  const CliHostEntry* entry = find_host_entry(state.hosts, id);
  if (!entry) return std::unexpected(host_not_found_error(id));
  return copy_entry(*entry);
}

// The host of a remote operation: one with an SSH connection. The one check of it: the
// backend takes the entry's SSH target as given.
std::expected<CliHostEntry, CliError> ssh_host_entry(CliServerState& state, std::string_view id) {
  auto entry = copy_host_entry(state, id);
  // Passes on both a failed lookup and a usable host. The failure is tested first, since entry->
  // needs a value.
  if (!entry || entry->ssh_target) return entry;
  const char* key = entry->host.is_telnet() ? "cli.server.not_ssh_telnet" : "cli.server.not_ssh";
  return std::unexpected(
      CliError{CliErrorCode::NotSsh, i18n::localize(key, {{"name", entry->host.name}}).toStdString()});
}

std::string answer_show_host(const request::ShowHost& r, CliServerState& state, CliBackend& backend) {
  auto entry = copy_host_entry(state, r.host);
  if (!entry) return write_cli_reply(entry.error());
  // The keychain is asked with no lock held.
  reply::Host out{entry->details};
  fill_host_saved_flags(out.host, *entry, backend);
  return write_cli_reply(out);
}

std::string answer_show_credential(const request::ShowCredential& r, CliServerState& state, CliBackend& backend) {
  std::shared_lock lock(state.credentials_mutex);
  const CliCredentialEntry* found = find_credential_entry(state.credentials, r.credential);
  if (!found) return write_cli_reply(credential_not_found_error(r.credential));
  // Copied before unlocking; `found` points into the shared list and may dangle afterwards.
  CliCredentialEntry entry = *found;
  lock.unlock();
  reply::Credential out{entry.credential};
  fill_credential_saved_flags(out.credential, entry, backend);
  return write_cli_reply(out);
}

// Output dropped: a request served without a connection (tests, the listings).
class NoOutput final : public CliOutput {
 public:
  bool write(int, std::string_view) override { return true; }
};

// Output goes to `output` while the command runs; the reply follows at the end. A non-zero exit
// code is still an Exit reply, and only a failure reported by the backend becomes an error.
std::string answer_exec(const request::Exec& r, CliServerState& state, CliBackend& backend, CliOutput& output) {
  auto entry = ssh_host_entry(state, r.host);
  if (!entry) return write_cli_reply(entry.error());
  auto code = backend.run_cli_exec(*entry, r.command, output);
  if (!code) return write_cli_reply(code.error());
  return write_cli_reply(reply::Exit{*code});
}

std::string answer_exec_in_terminal(const request::ExecInTerminal& r, CliServerState& state, CliBackend& backend,
                                    CliOutput& output) {
  auto entry = ssh_host_entry(state, r.host);
  if (!entry) return write_cli_reply(entry.error());
  auto code = backend.run_cli_in_terminal(*entry, r.command, output);
  if (!code) return write_cli_reply(code.error());
  return write_cli_reply(reply::Exit{*code});
}

// A local path as the command sent it: absolute, or refused.
std::optional<CliError> relative_path_error(const std::filesystem::path& local) {
  // A relative path would resolve against the app's working directory, not the one the command was
  // started in.
  if (local.is_absolute()) return std::nullopt;
  return CliError{CliErrorCode::BadRequest,
                  i18n::localize("cli.server.not_absolute", {{"path", local.string()}}).toStdString()};
}

std::string answer_transfer(const std::string& host, CliTransfer transfer, CliServerState& state, CliBackend& backend,
                            CliOutput& output) {
  auto entry = ssh_host_entry(state, host);
  if (!entry) return write_cli_reply(entry.error());
  if (auto error = relative_path_error(transfer.local)) return write_cli_reply(*error);
  auto done = backend.run_cli_transfer(*entry, transfer, output);
  if (!done) return write_cli_reply(done.error());
  return write_cli_reply(std::move(*done));
}

// The fields are read here, off the UI thread; a reading failure is answered at once.
template <class Reader, class Make>
std::string submit_fields(CliServerState& state, const base::SecretString& text, Reader read, Make make) {
  // The fields were not parsed at admission, so malformed ones are refused only here, with the
  // reader's own text, and nothing is submitted.
  auto fields = read(text.view());
  if (!fields) return error_reply(CliErrorCode::BadRequest, fields.error());
  return state.changes.submit(make(std::move(*fields)));
}

}  // namespace

// Both cases carry the same code; only the sentence tells a locked app from one that is not
// enabled.
std::string not_enabled_reply(bool held_by_lock) {
  return error_reply(CliErrorCode::NotEnabled,
                     i18n::localize(held_by_lock ? "cli.server.locked" : "cli.server.not_enabled").toStdString());
}

// Each lock covers just a swap; the old entries leave in the parameters and are destroyed after
// both locks are released. The lists are not replaced as one step: a reader in between sees new
// hosts with old credentials.
void replace_cli_lists(CliServerState& state, std::vector<CliHostEntry> hosts,
                       std::vector<CliCredentialEntry> credentials) {
  {
    std::unique_lock lock(state.hosts_mutex);
    state.hosts.swap(hosts);
  }
  {
    std::unique_lock lock(state.credentials_mutex);
    state.credentials.swap(credentials);
  }
}

std::variant<std::string, AdmittedRequest> admit_cli_request(std::string_view payload, CliServerState& state) {
  auto envelope = read_cli_envelope(payload);
  // Activation is answered before the version and serving checks, so it works across versions and
  // while requests are not served.
  if (envelope)
    if (auto* activate = std::get_if<request::Activate>(&envelope->request))
      return serve_activation(std::move(activate->open), state);

  // Read apart from the envelope, whose error waits until the versions agree. A request of another
  // version that this build cannot parse thus gets version_mismatch rather than bad_request.
  auto version = read_cli_version(payload);
  if (!version) return error_reply(CliErrorCode::BadRequest, version.error());
  if (*version != kProtocolVersion)
    return error_reply(CliErrorCode::VersionMismatch, i18n::localize("cli.server.version_mismatch").toStdString());
  if (!envelope) return error_reply(CliErrorCode::BadRequest, envelope.error());
  std::shared_ptr<CliBackend> backend;
  {
    std::shared_lock lock(state.backend_mutex);
    if (!state.serving || !state.backend) return not_enabled_reply(state.held_by_lock);
    // This shared copy keeps the backend alive for the whole request, even if state.backend is
    // replaced meanwhile.
    backend = state.backend;
  }
  // Refused requests have returned by now and leave no mark. It must precede the next line, which
  // moves the request away.
  if (const auto mark = usage_mark_of(envelope->request)) state.usage_marks.add(*mark);
  return AdmittedRequest{std::move(envelope->request), std::move(backend)};
}

// False for the show requests too, as they go on to the backend for their saved flags.
bool answered_at_once(const AdmittedRequest& admitted) {
  // The listings read the server's own lists.
  return std::holds_alternative<request::List>(admitted.request) ||
         std::holds_alternative<request::ListCredentials>(admitted.request);
}

namespace {

// One answer for each kind of request, chosen by std::visit.
struct Serve {
  CliServerState& state;
  CliBackend& backend;
  CliOutput& out;

  // std::visit needs an overload for every kind, so a new request without one does not compile.
  // The arguments are not const because some handlers move out of them.
  std::string operator()(request::List& r) { return answer_list(r, state); }
  std::string operator()(request::ListCredentials& r) { return answer_credentials(r, state); }
  std::string operator()(request::ShowHost& r) { return answer_show_host(r, state, backend); }
  std::string operator()(request::ShowCredential& r) { return answer_show_credential(r, state, backend); }
  std::string operator()(request::Exec& r) { return answer_exec(r, state, backend, out); }
  std::string operator()(request::ExecInTerminal& r) { return answer_exec_in_terminal(r, state, backend, out); }
  std::string operator()(request::Upload& r) {
    return answer_transfer(r.host, {CliTransfer::Kind::Upload, r.source, r.destination}, state, backend, out);
  }
  // CliTransfer takes the local path before the remote one, so a download passes its destination
  // first.
  std::string operator()(request::Download& r) {
    return answer_transfer(r.host, {CliTransfer::Kind::Download, r.destination, r.source}, state, backend, out);
  }
  std::string operator()(request::Sync& r) {
    return answer_transfer(r.host, {CliTransfer::Kind::Sync, r.source, r.destination, r.remove}, state, backend, out);
  }
  std::string operator()(request::DeleteHost& r) {
    return state.changes.submit(change::DeleteHost{std::move(r.host), r.force});
  }
  std::string operator()(request::CreateHost& r) {
    return submit_fields(state, r.fields, read_cli_host_fields,
                         [](HostFields f) { return CliChange(change::CreateHost{std::move(f)}); });
  }
  std::string operator()(request::UpdateHost& r) {
    // Runs inside submit_fields, while `r` is still alive, and only once the fields were read.
    return submit_fields(state, r.fields, read_cli_host_fields, [&r](HostFields f) {
      return CliChange(change::UpdateHost{std::move(r.host), std::move(f)});
    });
  }
  std::string operator()(request::CreateCredential& r) {
    return submit_fields(state, r.fields, read_cli_credential_fields,
                         [](CredentialFields f) { return CliChange(change::CreateCredential{std::move(f)}); });
  }
  std::string operator()(request::UpdateCredential& r) {
    return submit_fields(state, r.fields, read_cli_credential_fields, [&r](CredentialFields f) {
      return CliChange(change::UpdateCredential{std::move(r.credential), std::move(f)});
    });
  }
  std::string operator()(request::DeleteCredential& r) {
    return state.changes.submit(change::DeleteCredential{std::move(r.credential)});
  }
  // Answered before the other checks (admit_cli_request); here it keeps a refusal of its
  // own, outside the set the handlers answer with.
  std::string operator()(request::Activate&) {
    return write_cli_reply(CliError::of_unknown_code("unsupported", i18n::localize("cli.unsupported").toStdString()));
  }
};

}  // namespace

// Takes the request by value, so its backend lives until the answer is complete. A null `output`
// drops the output and changes nothing in the reply.
std::string serve_cli_request(AdmittedRequest admitted, CliServerState& state, CliOutput* output) {
  NoOutput dropped;
  return std::visit(Serve{state, *admitted.backend, output ? *output : dropped}, admitted.request);
}

std::optional<std::vector<OpenLink>> take_launch_requests(CliServerState& state) {
  std::lock_guard lock(state.launch_mutex);
  // std::exchange and not a plain move: a moved-from optional still counts as set, so the next
  // call would report an activation again.
  return std::exchange(state.launch_requests, std::nullopt);
}

}  // namespace korvane::cli

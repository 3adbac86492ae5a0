#include "host/import/plan.h"

#include <algorithm>
#include <system_error>

#include "base/unicode.h"
#include "host/import/matching.h"
#include "hosts/data/all_or_nothing.h"
#include "hosts/data/group_paths.h"
#include "hosts/data/store_ops.h"

namespace korvane::host {
namespace {

namespace fs = std::filesystem;
using hosts::HostData;

bool same_folder(const fs::path& a, const fs::path& b) {
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

bool is_folder(const fs::path& p) {
  std::error_code ignored;
  return fs::is_directory(p, ignored);
}

fs::path xshell_sessions(const fs::path& documents) {
  for (const char* version : {"8", "7", "6"}) {
    fs::path sessions = documents / "NetSarang Computer" / version / "Xshell" / "Sessions";
    if (is_folder(sessions)) return sessions;
  }
  return documents / "NetSarang Computer" / "8" / "Xshell" / "Sessions";
}

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

std::string display_name(const ImportRow& row) {
  std::string name = trimmed(row.name);
  return name.empty() ? row.host.address : name;
}

bool same_key(const hosts::CredentialDraft& draft, const fs::path& key, std::string_view user) {
  return draft.username == user && draft.key_path &&
         fs::path(*draft.key_path).lexically_normal() == key.lexically_normal();
}

// The credential a row logs in with; a new key credential is planned once per key and user.
std::variant<std::monostate, hosts::Id, std::size_t> credential_of(const HostData& data, const ImportRow& row,
                                                                   const std::string& user, ImportPlan& plan) {
  const bool ssh = row.host.protocol == ImportProtocol::Ssh;
  if (const auto* stored = std::get_if<auth::StoredCredential>(&row.auth)) {
    const auto* credential = data.find_credential(stored->id);
    if (credential && (ssh || credential->kind == hosts::CredentialKind::Password)) return stored->id;
    return std::monostate{};
  }
  if (!std::holds_alternative<auth::NewKeyCredential>(row.auth) || !ssh || !row.host.identity_file)
    return std::monostate{};
  const fs::path& key = *row.host.identity_file;
  if (auto found = find_existing_key_credential(data, key, user)) return *found;
  for (std::size_t i = 0; i < plan.credentials.size(); ++i)
    if (same_key(plan.credentials[i], key, user)) return i;
  hosts::CredentialDraft draft;
  const std::string file = key.filename().empty() ? key.string() : key.filename().string();
  draft.name = base::utf8_lossy(file);
  draft.kind = hosts::CredentialKind::Key;
  draft.username = user;
  draft.key_path = base::utf8_lossy(key.string());
  plan.credentials.push_back(std::move(draft));
  return plan.credentials.size() - 1;
}

hosts::HostInput host_input_of(const ImportRow& row, const std::string& user, bool has_credential, bool password) {
  const bool ssh = row.host.protocol == ImportProtocol::Ssh;
  hosts::HostInput in = ssh ? hosts::new_host_draft(row.host.address, row.host.port, user, !password, std::nullopt)
                            : hosts::new_telnet_draft();
  if (!ssh) {
    in.address = row.host.address;
    in.port = row.host.port;
    in.username = user;
    in.no_password = !password;
  }
  in.name = trimmed(row.name);
  if (has_credential) {
    in.username.clear();
    in.no_password = false;
  }
  if (ssh && row.host.proxy_command) in.route = hosts::RouteProxyCommand{*row.host.proxy_command};
  return in;
}

// The copies of this import's keys in the keys folder; the credentials use them.
std::vector<std::string> copy_keys(const HostData& data, ImportPlan& plan, ImportResult& result) {
  std::vector<std::string> copies;
  for (auto& credential : plan.credentials) {
    if (!credential.key_path) continue;
    auto copied = hosts::kept_keys::copy_key_into_keys(data, std::nullopt, *credential.key_path);
    if (!copied) {
      result.keys_not_copied.push_back(copied.error());
      continue;
    }
    if (const auto* path = std::get_if<std::string>(&*copied)) {
      credential.key_path = *path;
      copies.push_back(*path);
    }
  }
  return copies;
}

std::size_t add_records(HostData& d, const ImportPlan& plan) {
  std::vector<hosts::Id> added;
  for (const auto& credential : plan.credentials) added.push_back(hosts::add_credential(d, credential));
  for (const auto& planned : plan.hosts) {
    hosts::HostInput in = planned.host;
    if (auto target = hosts::resolve_group_path(d, planned.group_path))
      in.group_id = hosts::create_group_chain(d, *target);
    if (const auto* stored = std::get_if<hosts::Id>(&planned.credential)) in.credential_id = *stored;
    if (const auto* index = std::get_if<std::size_t>(&planned.credential)) in.credential_id = added.at(*index);
    if (in.credential_id) in.username.clear();
    (void)hosts::add_host(d, std::move(in));
  }
  return added.size();
}

}  // namespace

fs::path default_import_path(ImportSource source, const fs::path& ssh_folder, const KnownFolders& known) {
  if (source == ImportSource::SshConfig) return ssh_folder / "config";
  if (source == ImportSource::KnownHosts) return ssh_folder / "known_hosts";
  fs::path folder = ssh_folder.lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  const fs::path base = folder.has_relative_path() ? folder.parent_path() : folder;
  const bool at_home = known.home && same_folder(*known.home, base);
  const fs::path config = at_home && known.config ? *known.config : base / ".config";
  const fs::path documents = at_home && known.documents ? *known.documents : base / "Documents";
  switch (source) {
    case ImportSource::Tabby: return config / "tabby" / "config.yaml";
    case ImportSource::MobaXterm: return config / "MobaXterm" / "MobaXterm.ini";
    case ImportSource::SecureCrt: return config / "VanDyke" / "Config" / "Sessions";
    case ImportSource::Xshell: return xshell_sessions(documents);
    default: return ssh_folder;
  }
}

ImportRow import_row_of(const HostData& data, const ImportCandidate& candidate, bool existing) {
  ImportRow row{candidate, candidate.name, candidate.group_path, candidate.user, auth::NoPassword{},
                !existing, existing,       std::nullopt};
  // Checked as the save will check it; the name, group and user the row may still change
  // cannot make an address valid.
  if (auto checked = hosts::check_host_draft(host_input_of(row, "root", false, false)); !checked) {
    row.unimportable = checked.error();
    row.selected = false;
  }
  if (candidate.protocol == ImportProtocol::Ssh && candidate.identity_file) {
    if (auto found = find_existing_key_credential(data, *candidate.identity_file, candidate.user))
      row.auth = auth::StoredCredential{*found};
    else
      row.auth = auth::NewKeyCredential{};
  }
  return row;
}

std::size_t selected_count(std::span<const ImportRow> rows) {
  std::size_t n = 0;
  for (const auto& row : rows) n += row.selected && is_offered(row);
  return n;
}

std::expected<ImportPlan, PlanStop> build_import_plan(const HostData& data, std::span<const ImportRow> rows) {
  ImportPlan plan;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ImportRow& row = rows[i];
    if (!row.selected || !is_offered(row) || find_existing_host(data.hosts, row.host)) continue;
    const std::string name = display_name(row);
    auto group = hosts::resolve_group_path(data, row.group);
    if (!group) {
      if (std::holds_alternative<hosts::EmptyLevel>(group.error()))
        return std::unexpected(PlanStop{i, plan_stop::EmptyLevel{name, trimmed(row.group)}});
      const auto& ambiguous = std::get<hosts::AmbiguousPath>(group.error());
      return std::unexpected(PlanStop{i, plan_stop::Ambiguous{name, ambiguous.path, ambiguous.matches}});
    }
    std::string user = trimmed(row.user);
    if (user.empty() && row.host.protocol == ImportProtocol::Ssh) user = "root";
    auto credential = credential_of(data, row, user, plan);
    const bool has_credential = !std::holds_alternative<std::monostate>(credential);
    const bool password = std::holds_alternative<auth::Password>(row.auth);
    auto checked = hosts::check_host_draft(host_input_of(row, user, has_credential, password));
    if (!checked) return std::unexpected(PlanStop{i, plan_stop::BadHost{name, checked.error()}});
    plan.hosts.push_back(PlannedHost{std::move(*checked), credential, row.group});
  }
  return plan;
}

ImportResult apply_import_plan(HostData& d, ImportPlan plan) {
  ImportResult result;
  const std::vector<std::string> copies = copy_keys(d, plan, result);
  auto change = hosts::change_all_or_nothing(d, [&] { result.credentials = add_records(d, plan); });
  if (change.saved) {
    for (auto& notice : change.notices) hosts::finish_data_change(d, std::move(notice));
    result.hosts = plan.hosts.size();
    return result;
  }
  for (const auto& copy : copies) {
    std::error_code ignored;
    fs::remove(copy, ignored);
  }
  result.saved = false;
  result.credentials = 0;
  result.refused = std::move(change.notices);
  return result;
}

}  // namespace korvane::host

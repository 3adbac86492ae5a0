#pragma once

// The import's writing side, free of Qt: where each source is looked for, the rows the
// user ticks and edits, the plan checked from them, and the plan put into the hosts data
// in one transaction. Nothing is half-imported: when a record cannot be saved, the data
// in memory, the database and the key files copied for the import are as they were.
//
//   auto plan = build_import_plan(store.data(), rows);
//   if (!plan) show(plan.error());                       // nothing written
//   auto result = store.update([&](auto& d) { return apply_import_plan(d, *plan); });

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/import/source.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"
#include "hosts/kept_keys/key_files.h"
#include "hosts/model/host_drafts.h"

namespace korvane::host {

// The folders the sources live in besides the SSH folder; any may be unknown.
struct KnownFolders {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> config;     // $XDG_CONFIG_HOME, else ~/.config
  std::optional<std::filesystem::path> documents;  // the desktop's documents folder
};

// Where a source is looked for. The known folders count only when the SSH folder stands
// in the home folder; otherwise everything is found beside the SSH folder.
std::filesystem::path default_import_path(ImportSource source, const std::filesystem::path& ssh_folder,
                                          const KnownFolders& known);

namespace auth {
struct NoPassword {
  bool operator==(const NoPassword&) const = default;
};
struct Password {
  bool operator==(const Password&) const = default;
};
struct StoredCredential {
  hosts::Id id = 0;
  bool operator==(const StoredCredential&) const = default;
};
// A key credential made from the host's key file.
struct NewKeyCredential {
  bool operator==(const NewKeyCredential&) const = default;
};
}  // namespace auth
using ImportAuth = std::variant<auth::NoPassword, auth::Password, auth::StoredCredential, auth::NewKeyCredential>;

struct ImportRow {
  ImportCandidate host;  // as read; never changed
  std::string name;
  std::string group;
  std::string user;
  ImportAuth auth;
  bool selected = false;
  bool existing = false;  // a saved host has the same endpoint
  // What the save would refuse about the host as read (its address, port or proxy): such a
  // row is never ticked, and says why instead of stopping the whole import.
  std::optional<hosts::HostDraftError> unimportable;
  bool operator==(const ImportRow&) const = default;
};

// The row of a candidate against the stored data: saved or new, ticked when new, and the
// stored key credential that already holds its key, else a new one. Reads key files.
ImportRow import_row_of(const hosts::HostData& data, const ImportCandidate& candidate, bool existing);
// A row the user may tick: neither saved already nor refused by the save.
inline bool is_offered(const ImportRow& row) {
  return !row.existing && !row.unimportable;
}
// Ticked rows that are not saved.
std::size_t selected_count(std::span<const ImportRow> rows);

struct PlannedHost {
  hosts::HostInput host;
  // None, a stored credential, or the index of a planned one.
  std::variant<std::monostate, hosts::Id, std::size_t> credential;
  std::string group_path;
};

struct ImportPlan {
  std::vector<PlannedHost> hosts;
  std::vector<hosts::CredentialDraft> credentials;  // new key credentials, first use first
};

namespace plan_stop {
struct EmptyLevel {
  std::string name;
  std::string path;
};
struct Ambiguous {
  std::string name;
  std::string path;
  std::size_t count = 0;
};
struct BadHost {
  std::string name;
  hosts::HostDraftError error = hosts::HostDraftError::Address;
};
}  // namespace plan_stop
// Why the first row that cannot be imported stops the whole import, with its index.
struct PlanStop {
  std::size_t row = 0;
  std::variant<plan_stop::EmptyLevel, plan_stop::Ambiguous, plan_stop::BadHost> why;
};

// Checks every ticked new row against the data; a host saved meanwhile is left out.
std::expected<ImportPlan, PlanStop> build_import_plan(const hosts::HostData& data, std::span<const ImportRow> rows);

struct ImportResult {
  // Whether the records are saved; when not, nothing of the import is kept and `refused`
  // holds the database's notices.
  bool saved = true;
  std::vector<hosts::DataEvent> refused;
  // Keys that could not be copied: their credentials use the files where they are.
  std::vector<hosts::kept_keys::KeyFileError> keys_not_copied;
  std::size_t hosts = 0;
  std::size_t credentials = 0;
};

// Copies the keys into the keys folder, then adds the credentials, groups and hosts in one
// transaction. Run inside the store's update.
ImportResult apply_import_plan(hosts::HostData& data, ImportPlan plan);

}  // namespace korvane::host

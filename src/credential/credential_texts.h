#pragma once

// The credential texts that the panel, the dialog and the host editor share: kind labels,
// the one-line summary, the search match, how many hosts use a credential, and the
// messages of the key helpers' failures.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "host_store/credential_labels.h"
#include "host_store/store_notices.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"
#include "hosts/kept_keys/key_files.h"
#include "keys/normalize.h"
#include "i18n/lookup.h"

namespace korvane::credential {

// "Password", "Key" or "SSH Agent"; "root · Key", or the key file's name in place of the
// kind when the key lies outside the folder of kept keys. Shared with the host editor.
using host::credential_kind_label;
using host::credential_summary_text;
using host::describe_key_file_error;
// The trimmed, lower-cased query is empty or part of the name, user, kind label or key path.
bool credential_matches_query(const hosts::Credential& credential, const QString& query);
// The hosts whose credential reference is this credential: the ones a delete changes.
std::uint64_t credential_usage_count(const hosts::HostData& data, hosts::Id credential_id);

QString describe_credential_draft_error(hosts::CredentialDraftError error);
QString describe_pasted_key_error(keys::PastedKeyError error);

// A count text: base + ".one" for 1 when the language has it, else ".other".
QString count_text(std::string_view base, std::uint64_t count, const i18n::Args& extra = {});

}  // namespace korvane::credential

#pragma once

// The words for a saved credential that the host editor and the credential views share.

#include <QString>
#include <filesystem>
#include <optional>

#include "hosts/model/records.h"

namespace korvane::host {

// "Password", "Key" or "SSH Agent".
QString credential_kind_label(hosts::CredentialKind kind);
// The user, " · ", then a key file's name when it lies outside the kept-keys folder, else
// the kind.
QString credential_summary_text(const hosts::Credential& credential,
                                const std::optional<std::filesystem::path>& keys_folder);

}  // namespace korvane::host

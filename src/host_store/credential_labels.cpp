/*
 * Builds the translated kind label of a credential and the one-line summary that joins it, or a
 * key file's name, to the user name.
 */
#include "host_store/credential_labels.h"

#include <string>

#include "hosts/kept_keys/key_files.h"
#include "i18n/i18n.h"

namespace korvane::host {

QString credential_kind_label(hosts::CredentialKind kind) {
  switch (kind) {
    case hosts::CredentialKind::Key: return i18n::localize("host.credential_kind.key");
    case hosts::CredentialKind::Agent: return i18n::localize("host.credential_kind.agent");
    case hosts::CredentialKind::Password: break;
  }
  // Password leaves the switch to end here, as would a value outside the enum.
  return i18n::localize("host.credential_kind.password");
}

QString credential_summary_text(const hosts::Credential& c, const std::optional<std::filesystem::path>& keys) {
  QString tail = credential_kind_label(c.kind);
  if (c.kind == hosts::CredentialKind::Key && c.key_path && !hosts::kept_keys::is_in_key_folder(keys, *c.key_path)) {
    const std::filesystem::path path(*c.key_path);
    // A path that ends in a slash has no file name, so the whole path is shown instead:
    // "/keys/work.pem" gives "work.pem", "/keys/" stays "/keys/".
    const std::string name = path.filename().string();
    tail = QString::fromUtf8(name.empty() ? *c.key_path : name);
  }
  return QString::fromUtf8(c.username) + QStringLiteral(" · ") + tail;
}

}  // namespace korvane::host

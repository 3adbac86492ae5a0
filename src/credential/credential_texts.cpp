/*
 * Words credentials for the screen and decides which of them a search lists. The search compares
 * lower-cased text and includes the kind's label, so a credential is also found by the word shown
 * for its kind. The other functions turn an error or a number into a translation key and look it
 * up at the call, so a text kept by the caller does not follow a later language change.
 */
#include "credential/credential_texts.h"

#include <algorithm>
#include <string>

#include "i18n/i18n.h"

namespace korvane::credential {

bool credential_matches_query(const hosts::Credential& c, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  if (QString::fromUtf8(c.name).toLower().contains(q) || QString::fromUtf8(c.username).toLower().contains(q))
    return true;
  if (credential_kind_label(c.kind).toLower().contains(q)) return true;
  return c.key_path && QString::fromUtf8(*c.key_path).toLower().contains(q);
}

std::uint64_t credential_usage_count(const hosts::HostData& data, hosts::Id id) {
  return static_cast<std::uint64_t>(
      std::count_if(data.hosts.begin(), data.hosts.end(), [&](const hosts::Host& h) { return h.credential_id == id; }));
}

QString describe_credential_draft_error(hosts::CredentialDraftError error) {
  return error == hosts::CredentialDraftError::MissingKeyPath ? i18n::localize("host.credential_draft.key_path")
                                                              : i18n::localize("host.credential_draft.name");
}

QString describe_pasted_key_error(keys::PastedKeyError error) {
  using E = keys::PastedKeyError;
  switch (error) {
    case E::Empty: return i18n::localize("host.pasted_key.empty");
    case E::PublicKey: return i18n::localize("host.pasted_key.public_key");
    case E::WrongPassphrase: return i18n::localize("host.pasted_key.wrong_passphrase");
    case E::TooCostly: return i18n::localize("host.pasted_key.too_costly");
    // Leaves the switch for the text below, which a value outside the enum gets as well.
    case E::Unreadable: break;
  }
  return i18n::localize("host.pasted_key.unreadable");
}

QString count_text(std::string_view base, std::uint64_t count, const i18n::Args& extra) {
  const std::string n = std::to_string(count);
  i18n::Args args = extra;
  // Joins the caller's own arguments: a count of 3 with a summary in extra fills both placeholders
  // of the ".other" text.
  args.emplace_back("count", n);
  return i18n::localize(i18n::plural_key(base, count), args);
}

}  // namespace korvane::credential

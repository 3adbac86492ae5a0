#include "keys/normalize.h"

#include <libssh/libssh.h>

#include <string>

#include "keys/openssh_format.h"
#include "keys/pem_format.h"
#include "keys/putty_format.h"

namespace korvane::keys {
namespace {

bool blank(std::string_view t) {
  return t.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool looks_public(std::string_view t) {
  auto start = t.find_first_not_of(" \t\r\n");
  std::string_view s = t.substr(start);
  if (s.starts_with("-----BEGIN PUBLIC KEY-----") || s.starts_with("---- BEGIN SSH2 PUBLIC KEY") ||
      s.starts_with("-----BEGIN RSA PUBLIC KEY-----"))
    return true;
  auto nl = s.find('\n');
  return parse_public_key_line(s.substr(0, nl == std::string_view::npos ? s.npos : nl)).has_value();
}

// Copies with LF line ends, so a key pasted from another system reads the same.
base::SecretString unix_lines(std::string_view text) {
  base::SecretString copy;
  copy.reserve(text.size());
  for (char c : text)
    if (c != '\r') copy.push_back(c);
  auto start = copy.view().find_first_not_of(" \t\n");
  auto end = copy.view().find_last_not_of(" \t\n");
  base::SecretString out(copy.view().substr(start, end - start + 1));
  out += '\n';
  return out;
}

PastedKeyError problem(DecodeProblem p) {
  if (p == DecodeProblem::WrongPassphrase) return PastedKeyError::WrongPassphrase;
  if (p == DecodeProblem::TooCostly) return PastedKeyError::TooCostly;
  return PastedKeyError::Unreadable;
}

// An encrypted key that is kept as it is must still open later. A key whose derivation
// would be refused then as too costly is refused now.
std::optional<PastedKeyError> costly(const std::expected<PrivateKey, DecodeProblem>& probe) {
  if (!probe && probe.error() == DecodeProblem::TooCostly) return PastedKeyError::TooCostly;
  return std::nullopt;
}

// The OpenSSH text of a key read from another form, checked by libssh, the library
// that will use it.
std::expected<NormalizedKey, PastedKeyError> as_openssh(const PrivateKey& key, std::string_view comment,
                                                        std::string_view passphrase) {
  auto text = encode_private_key(key, comment, passphrase);
  if (!text) return std::unexpected(PastedKeyError::Unreadable);
  base::SecretString pass(passphrase);
  ssh_key check = nullptr;
  int rc = ssh_pki_import_privkey_base64(text->c_str(), passphrase.empty() ? nullptr : pass.c_str(), nullptr, nullptr,
                                         &check);
  ssh_key_free(check);
  if (rc != SSH_OK) return std::unexpected(PastedKeyError::Unreadable);
  return NormalizedKey{std::move(*text), public_key_of(key), !passphrase.empty(), KeyTextFormat::OpenSsh,
                       std::string(comment)};
}

}  // namespace

std::expected<PrivateKey, DecodeProblem> decode_private_key(std::string_view text, std::string_view passphrase) {
  if (read_openssh_header(text)) return decode_openssh_private_key(text, passphrase);
  if (is_pem_private_key(text)) return decode_pem_private_key(text, passphrase);
  if (is_putty_key(text)) return decode_putty_key(text, passphrase);
  return std::unexpected(DecodeProblem::Unreadable);
}

std::expected<NormalizedKey, PastedKeyError> normalize_private_key(std::string_view text, std::string_view passphrase) {
  if (blank(text)) return std::unexpected(PastedKeyError::Empty);
  if (looks_public(text)) return std::unexpected(PastedKeyError::PublicKey);
  if (auto header = read_openssh_header(text)) {
    if (!header->encrypted) {
      auto key = decode_openssh_private_key(text);
      if (!key) return std::unexpected(problem(key.error()));
      return as_openssh(*key, key->comment(), {});
    }
    if (passphrase.empty()) {
      if (auto refused = costly(decode_openssh_private_key(text))) return std::unexpected(*refused);
      return NormalizedKey{unix_lines(text), header->public_key, true, KeyTextFormat::OpenSsh};
    }
    auto key = decode_openssh_private_key(text, passphrase);
    if (!key) return std::unexpected(problem(key.error()));
    return as_openssh(*key, key->comment(), passphrase);
  }
  if (is_pem_private_key(text)) {
    bool encrypted = is_encrypted_pem(text);
    if (encrypted && passphrase.empty()) {
      if (auto refused = costly(decode_pem_private_key(text))) return std::unexpected(*refused);
      return NormalizedKey{unix_lines(text), std::nullopt, true, KeyTextFormat::Pem};
    }
    auto key = decode_pem_private_key(text, passphrase);
    if (!key) return std::unexpected(problem(key.error()));
    return as_openssh(*key, "", encrypted ? passphrase : std::string_view());
  }
  if (is_putty_key(text)) {
    auto header = read_putty_header(text);
    if (!header) return std::unexpected(PastedKeyError::Unreadable);
    if (header->encrypted && passphrase.empty()) {
      if (auto refused = costly(decode_putty_key(text))) return std::unexpected(*refused);
      return NormalizedKey{unix_lines(text), header->public_key, true, KeyTextFormat::Putty, header->comment};
    }
    auto key = decode_putty_key(text, passphrase);
    if (!key) return std::unexpected(problem(key.error()));
    return as_openssh(*key, key->comment(), header->encrypted ? passphrase : std::string_view());
  }
  return std::unexpected(PastedKeyError::Unreadable);
}

}  // namespace korvane::keys

/*
 * Builds, compares, hashes and names the ids of secrets. Each factory fills the fields its kind
 * uses and leaves the others at their defaults. Equality, hash and entry name all switch on the
 * kind and look at those same fields, so a new kind or field has to be added to all three. The
 * entry name is the key under which the stores file a secret: change its format and what was saved
 * under the old one is no longer found.
 */
#include "keychain/secret_id.h"

#include <fmt/format.h>

#include <functional>

namespace korvane::keychain {
namespace {

// The percent sign is escaped along with the separators, since otherwise a field holding "%40" and
// one holding "@" would come out alike. As it is they give "%2540" and "%40".
std::string escape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '%': out += "%25"; break;
      case '@': out += "%40"; break;
      case ':': out += "%3A"; break;
      default: out += c;
    }
  }
  return out;
}

// Folds one more value into the running hash. The old hash is shifted and added in, so the order
// of the fields matters: swapping user and host generally gives another result.
void mix(std::size_t& h, std::size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

}  // namespace

SecretId SecretId::password(std::string user, std::string host, std::uint16_t port) {
  return {.kind = Kind::Password, .user = std::move(user), .host = std::move(host), .port = port};
}
SecretId SecretId::proxy(std::string user, std::string host, std::uint16_t port) {
  return {.kind = Kind::Proxy, .user = std::move(user), .host = std::move(host), .port = port};
}
SecretId SecretId::passphrase(std::string key_path) {
  // The path is taken as given, so two spellings of one file are two ids.
  return {.kind = Kind::Passphrase, .name = std::move(key_path)};
}
SecretId SecretId::credential(std::string id) {
  return {.kind = Kind::Credential, .name = std::move(id)};
}
SecretId SecretId::totp(std::string id) {
  return {.kind = Kind::Totp, .name = std::move(id)};
}
SecretId SecretId::login_rule(std::string owner, std::string rule) {
  return {.kind = Kind::LoginRule, .owner = std::move(owner), .rule = std::move(rule)};
}
SecretId SecretId::ai_key(std::string id) {
  return {.kind = Kind::AiKey, .name = std::move(id)};
}
SecretId SecretId::temporary(std::uint64_t number) {
  return {.kind = Kind::Temporary, .number = number};
}
SecretId SecretId::sync_keyring() {
  return {.kind = Kind::SyncKeyring};
}
SecretId SecretId::sync_login() {
  return {.kind = Kind::SyncLogin};
}

bool SecretId::operator==(const SecretId& o) const {
  // Compared first, so a password and a proxy secret for the same user, host and port stay
  // distinct.
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Password:
    case Kind::Proxy: return user == o.user && host == o.host && port == o.port;
    case Kind::Passphrase:
    case Kind::Credential:
    case Kind::Totp:
    case Kind::AiKey: return name == o.name;
    case Kind::LoginRule: return owner == o.owner && rule == o.rule;
    case Kind::Temporary: return number == o.number;
    case Kind::SyncKeyring:
    case Kind::SyncLogin: return true;
  }
  return false;
}

std::size_t SecretIdHash::operator()(const SecretId& id) const {
  std::hash<std::string> hs;
  // Starting from the kind spreads ids whose fields are equal but whose kinds differ. Fields that
  // operator== ignores must stay out of the hash as well, since equal ids have to hash alike.
  std::size_t h = static_cast<std::size_t>(id.kind);
  using K = SecretId::Kind;
  switch (id.kind) {
    case K::Password:
    case K::Proxy:
      mix(h, hs(id.user));
      mix(h, hs(id.host));
      mix(h, id.port);
      break;
    case K::Passphrase:
    case K::Credential:
    case K::Totp:
    case K::AiKey: mix(h, hs(id.name)); break;
    case K::LoginRule:
      mix(h, hs(id.owner));
      mix(h, hs(id.rule));
      break;
    case K::Temporary: mix(h, std::hash<std::uint64_t>{}(id.number)); break;
    case K::SyncKeyring:
    case K::SyncLogin: break;
  }
  return h;
}

std::string format_secret_entry(const SecretId& id) {
  using K = SecretId::Kind;
  switch (id.kind) {
    case K::Password: return fmt::format("password:{}@{}:{}", escape(id.user), escape(id.host), id.port);
    case K::Passphrase: return "passphrase:" + escape(id.name);
    case K::Credential: return "credential:" + escape(id.name);
    case K::Proxy: return fmt::format("proxy:{}@{}:{}", escape(id.user), escape(id.host), id.port);
    case K::Totp: return "totp:" + escape(id.name);
    case K::LoginRule: return fmt::format("login_rule:{}:{}", escape(id.owner), escape(id.rule));
    case K::AiKey: return "ai_key:" + escape(id.name);
    // Digits contain no separator, so the number needs no escaping.
    case K::Temporary: return fmt::format("temporary:{}", id.number);
    // The two sync kinds carry no fields, so a store holds at most one secret of each.
    case K::SyncKeyring: return "sync:keyring";
    case K::SyncLogin: return "sync:login";
  }
  return {};
}

}  // namespace korvane::keychain

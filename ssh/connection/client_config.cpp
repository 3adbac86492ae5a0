#include "ssh/connection/client_config.h"

#include <algorithm>
#include <array>
#include <set>

namespace korvane::ssh {
namespace {

const std::array<const char*, 3> kOldKex = {"diffie-hellman-group14-sha1", "diffie-hellman-group-exchange-sha1",
                                            "diffie-hellman-group1-sha1"};
const std::array<const char*, 3> kOldCiphers = {"aes128-cbc", "aes192-cbc", "aes256-cbc"};

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    if (comma > start) out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::shared_ptr<const ClientConfig> client_config(bool allow_old_algorithms) {
  auto c = std::make_shared<ClientConfig>();
  c->kex = {"mlkem768x25519-sha256",
            "curve25519-sha256",
            "curve25519-sha256@libssh.org",
            "ecdh-sha2-nistp256",
            "ecdh-sha2-nistp384",
            "ecdh-sha2-nistp521",
            "diffie-hellman-group-exchange-sha256",
            "diffie-hellman-group16-sha512",
            "diffie-hellman-group18-sha512",
            "diffie-hellman-group17-sha512",
            "diffie-hellman-group15-sha512",
            "diffie-hellman-group14-sha256"};
  if (allow_old_algorithms) c->kex.insert(c->kex.end(), kOldKex.begin(), kOldKex.end());
  for (const char* marker :
       {"ext-info-c", "ext-info-s", "kex-strict-c-v00@openssh.com", "kex-strict-s-v00@openssh.com"})
    c->kex.emplace_back(marker);
  c->host_keys = {"ssh-ed25519",
                  "ecdsa-sha2-nistp256",
                  "ecdsa-sha2-nistp384",
                  "ecdsa-sha2-nistp521",
                  "rsa-sha2-512",
                  "rsa-sha2-256",
                  "ssh-rsa"};
  c->ciphers = {"chacha20-poly1305@openssh.com", "aes256-gcm@openssh.com", "aes256-ctr", "aes192-ctr", "aes128-ctr"};
  if (allow_old_algorithms) c->ciphers.insert(c->ciphers.end(), kOldCiphers.begin(), kOldCiphers.end());
  c->macs = {"hmac-sha2-512-etm@openssh.com",
             "hmac-sha2-256-etm@openssh.com",
             "hmac-sha1-etm@openssh.com",
             "hmac-sha2-512",
             "hmac-sha2-256",
             "hmac-sha1"};
  c->compression = {"none", "zlib", "zlib@openssh.com"};
  return c;
}

std::vector<std::string> negotiable(const std::vector<std::string>& names, AlgorithmKind kind) {
  // What libssh 0.10 implements; the rest of the program's lists is not sent.
  static const std::set<std::string> kex = {"curve25519-sha256",
                                            "curve25519-sha256@libssh.org",
                                            "ecdh-sha2-nistp256",
                                            "ecdh-sha2-nistp384",
                                            "ecdh-sha2-nistp521",
                                            "diffie-hellman-group-exchange-sha256",
                                            "diffie-hellman-group16-sha512",
                                            "diffie-hellman-group18-sha512",
                                            "diffie-hellman-group14-sha256",
                                            "diffie-hellman-group14-sha1",
                                            "diffie-hellman-group-exchange-sha1",
                                            "diffie-hellman-group1-sha1"};
  static const std::set<std::string> host_keys = {"ssh-ed25519",
                                                  "ecdsa-sha2-nistp256",
                                                  "ecdsa-sha2-nistp384",
                                                  "ecdsa-sha2-nistp521",
                                                  "rsa-sha2-512",
                                                  "rsa-sha2-256",
                                                  "ssh-rsa"};
  static const std::set<std::string> ciphers = {"chacha20-poly1305@openssh.com",
                                                "aes256-gcm@openssh.com",
                                                "aes128-gcm@openssh.com",
                                                "aes256-ctr",
                                                "aes192-ctr",
                                                "aes128-ctr",
                                                "aes128-cbc",
                                                "aes192-cbc",
                                                "aes256-cbc"};
  static const std::set<std::string> macs = {"hmac-sha2-512-etm@openssh.com",
                                             "hmac-sha2-256-etm@openssh.com",
                                             "hmac-sha1-etm@openssh.com",
                                             "hmac-sha2-512",
                                             "hmac-sha2-256",
                                             "hmac-sha1"};
  static const std::set<std::string> compression = {"none", "zlib", "zlib@openssh.com"};
  const std::set<std::string>* known = &kex;
  switch (kind) {
    case AlgorithmKind::Kex: known = &kex; break;
    case AlgorithmKind::HostKey: known = &host_keys; break;
    case AlgorithmKind::Cipher: known = &ciphers; break;
    case AlgorithmKind::Mac: known = &macs; break;
    case AlgorithmKind::Compression: known = &compression; break;
  }
  std::vector<std::string> out;
  for (const auto& n : names)
    if (known->contains(n)) out.push_back(n);
  return out;
}

std::optional<LibraryError> parse_negotiation_failure(const std::string& text) {
  // "kex error : no match for method <what>: server [<list>], client [<list>]"
  static const std::string marker = "no match for method ";
  auto at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  auto what_start = at + marker.size();
  auto colon = text.find(": server [", what_start);
  if (colon == std::string::npos) return std::nullopt;
  std::string what = text.substr(what_start, colon - what_start);
  auto server_start = colon + 10;
  auto server_end = text.find("], client [", server_start);
  if (server_end == std::string::npos) return std::nullopt;
  auto client_start = server_end + 11;
  auto client_end = text.find(']', client_start);
  if (client_end == std::string::npos) return std::nullopt;
  LibraryError e{LibraryError::Kind::NoCommonAlgorithm, text};
  if (what.starts_with("kex")) {
    e.list = AlgorithmKind::Kex;
  } else if (what.starts_with("server host key")) {
    e.list = AlgorithmKind::HostKey;
  } else if (what.starts_with("encryption")) {
    e.list = AlgorithmKind::Cipher;
  } else if (what.starts_with("mac")) {
    e.list = AlgorithmKind::Mac;
  } else if (what.starts_with("compression")) {
    e.list = AlgorithmKind::Compression;
  } else {
    return std::nullopt;
  }
  e.server = split_commas(text.substr(server_start, server_end - server_start));
  e.client = split_commas(text.substr(client_start, client_end - client_start));
  return e;
}

bool needs_legacy_algorithms(const Error& error) {
  const auto* lib = error.find<LibraryError>();
  if (!lib || lib->kind != LibraryError::Kind::NoCommonAlgorithm) return false;
  const std::array<const char*, 3>* old = nullptr;
  if (lib->list == AlgorithmKind::Kex) {
    old = &kOldKex;
  } else if (lib->list == AlgorithmKind::Cipher) {
    old = &kOldCiphers;
  } else {
    return false;
  }
  return std::any_of(lib->server.begin(), lib->server.end(), [&](const std::string& name) {
    return std::find_if(old->begin(), old->end(), [&](const char* o) { return name == o; }) != old->end();
  });
}

}  // namespace korvane::ssh

/*
 * Compares import candidates with the stored hosts and credentials. Hosts can be matched by a
 * linear scan or through a set of encoded endpoints, and both must agree on what counts as equal.
 * Key credentials are matched by path first and by file contents second.
 */
#include "host/import/matching.h"

#include "host/import/import_text.h"
#include "hosts/kept_keys/key_files.h"
#include "keys/key_file_bytes.h"

namespace korvane::host {
namespace {

std::optional<ImportProtocol> protocol_of(const hosts::Host& host) {
  if (host.is_ssh()) return ImportProtocol::Ssh;
  if (host.is_telnet()) return ImportProtocol::Telnet;
  return std::nullopt;
}

// The address is followed by a fixed four-byte tail: NUL, protocol, and the port's high and low
// bytes. Port 2222 becomes 0x08 and 0xAE.
std::string endpoint_key(ImportProtocol protocol, std::uint16_t port, std::string_view address) {
  std::string key = ascii_lower(address);
  key += '\0';
  key += static_cast<char>(protocol);
  key += static_cast<char>(port >> 8);
  key += static_cast<char>(port & 0xFF);
  return key;
}

// Works on the text of the paths without touching the disk, so "/srv/keys//./id" equals
// "/srv/keys/id" but symbolic links are not followed.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a == b || a.lexically_normal() == b.lexically_normal();
}

}  // namespace

bool find_existing_host(std::span<const hosts::Host> hosts, const ImportCandidate& candidate) {
  for (const auto& host : hosts) {
    // A serial host has no protocol here, and an empty optional equals no candidate's protocol.
    if (protocol_of(host) != candidate.protocol || host.port != candidate.port) continue;
    if (host.address.size() == candidate.address.size() && ascii_iequals(host.address, candidate.address)) return true;
  }
  return false;
}

StoredEndpoints::StoredEndpoints(std::span<const hosts::Host> hosts) {
  for (const auto& host : hosts)
    if (const auto protocol = protocol_of(host)) endpoints_.insert(endpoint_key(*protocol, host.port, host.address));
}

bool StoredEndpoints::contains(const ImportCandidate& candidate) const {
  return endpoints_.contains(endpoint_key(candidate.protocol, candidate.port, candidate.address));
}

std::optional<hosts::Id> find_existing_key_credential(const hosts::HostData& data,
                                                      const std::filesystem::path& key_path, std::string_view user) {
  for (const auto& credential : data.credentials) {
    if (credential.kind != hosts::CredentialKind::Key || credential.username != user || !credential.key_path) continue;
    const std::filesystem::path stored(*credential.key_path);
    if (same_path(stored, key_path)) return credential.id;
    if (!hosts::kept_keys::is_in_key_folder(data.keys_folder, *credential.key_path)) continue;
    // A key an earlier import copied into the keys folder: another path, the same bytes.
    const auto kept = keys::read_key_file(stored);
    // An unreadable kept file ends this comparison, not the search; a later credential may still
    // match.
    if (!kept) continue;
    const auto theirs = keys::read_key_file(key_path);
    if (theirs && *kept == *theirs) return credential.id;
  }
  return std::nullopt;
}

}  // namespace korvane::host

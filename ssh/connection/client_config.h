#pragma once

// The one client configuration every SSH session is negotiated with.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ssh/error.h"

namespace korvane::ssh {

struct ClientConfig {
  std::uint64_t rekey_write_bytes = 1073741824;
  std::uint64_t rekey_read_bytes = 1073741824;
  std::uint32_t rekey_seconds = 3600;
  std::uint32_t window_size = 2097152;
  std::uint32_t max_packet_size = 32768;
  std::uint32_t channel_buffer = 100;
  std::uint32_t keepalive_seconds = 30;
  std::uint32_t keepalive_max = 3;
  bool anonymous = false;
  bool nodelay = true;
  std::uint32_t gex_min = 2048, gex_preferred = 8192, gex_max = 8192;

  // The preference lists in their order, as the program wants them.
  std::vector<std::string> kex;
  std::vector<std::string> host_keys;
  std::vector<std::string> ciphers;
  std::vector<std::string> macs;
  std::vector<std::string> compression;
};

std::shared_ptr<const ClientConfig> client_config(bool allow_old_algorithms);

// The names of a list that the SSH library can negotiate, in the list's order;
// the extension markers are left to the library, which sends its own.
std::vector<std::string> negotiable(const std::vector<std::string>& names, AlgorithmKind kind);

// Whether the failure is a negotiation that allowing old algorithms would cure.
bool needs_legacy_algorithms(const Error& error);

// Reads the library's "no match for method" failure into its lists.
std::optional<LibraryError> parse_negotiation_failure(const std::string& text);

}  // namespace korvane::ssh

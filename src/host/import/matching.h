#pragma once

// Whether a candidate is a host already saved, and which saved key credential already
// holds its key file. Pure look-ups over the hosts data: they change nothing and report
// nothing; every problem reads as "no match".

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "hosts/data/host_data.h"
#include "host/import/source.h"

namespace korvane::host {

// The same endpoint: protocol, port, and the address byte for byte once ASCII letters are
// lower-cased (nothing else is folded). Serial hosts never match.
bool find_existing_host(std::span<const hosts::Host> hosts, const ImportCandidate& candidate);

// The stored endpoints as a hash set, for marking many candidates at once.
class StoredEndpoints {
 public:
  explicit StoredEndpoints(std::span<const hosts::Host> hosts);
  bool contains(const ImportCandidate& candidate) const;

 private:
  std::unordered_set<std::string> endpoints_;
};

// The first key credential of `user` (exactly) whose key file is `key_path` as a path, or
// whose file lies directly in the keys folder and has the same bytes (both files at most
// 64 KiB; the bytes are wiped after).
std::optional<hosts::Id> find_existing_key_credential(const hosts::HostData& data,
                                                      const std::filesystem::path& key_path, std::string_view user);

}  // namespace korvane::host

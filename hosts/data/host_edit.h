#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

// Milliseconds since 1970 (0 before it).
std::int64_t now_ms();
// The later of now and `previous` + 1, compared unsigned, so a stamp always grows.
std::int64_t next_edit_stamp(std::int64_t previous);

// Puts an edited input in place of the host with that id (memory only). False when the
// host is missing, the change would strand jump users or forwards, or an address is not
// a host name or IP literal.
bool apply_host_input(HostData& data, Id host_id, HostInput input);

// Inserts a copy right after the host (memory only): true with the copy's id, or false
// with the given id when no host has it.
std::pair<bool, Id> duplicate_host_record(HostData& data, Id host_id, std::string name);

// A public id that no host of the data holds.
std::string new_unique_host_public_id(const HostData& data);

}  // namespace korvane::hosts

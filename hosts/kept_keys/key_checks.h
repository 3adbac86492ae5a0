#pragma once

#include <optional>
#include <string>

#include "hosts/data/host_data.h"
#include "hosts/kept_keys/key_files.h"

namespace korvane::hosts::kept_keys {

// A kept key file that a credential names and that cannot serve it.
struct KeyCheckNotice {
  std::string path;
  KeyFileError error;  // KeyUnreadable: missing, unreadable or too large; KeyIoError: its mode could not be fixed
};

// Checks the key files that credentials keep in the keys folder: each must be readable
// and private to the user (group and other bits are taken away, the folder made 0700).
// Gives the first problem; nothing when all are sound or there is no keys folder.
std::optional<KeyCheckNotice> check_key_files(const HostData& data);

}  // namespace korvane::hosts::kept_keys

namespace korvane::hosts {

// Removes every file of the terminal-output folder that is not the kept output
// ("<id>.ansi") of a saved terminal. Does nothing without the folder or when it cannot
// be listed; folders inside it are left alone.
void scan_folder_entries(const HostData& data);

}  // namespace korvane::hosts

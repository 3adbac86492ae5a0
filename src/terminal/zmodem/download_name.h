#pragma once

// Where a downloaded file goes: a name the sender chose, made safe to create inside the
// folder the user picked, and never over a file that is already there.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::terminal::zmodem {

// The sender's name as a plain file name: the part after the last "/" or "\", without
// control characters, with the characters that other systems forbid and a leading "-"
// turned into "_", trimmed; "file" when nothing usable is left.
std::string safe_download_name(std::string_view sender_name);

// The n-th candidate for `name`: the name itself for 0, then "stem (n).ext".
std::string download_candidate(const std::string& name, unsigned n);

struct CreatedFile {
  int fd = -1;
  std::filesystem::path path;
  std::string name;
};
struct CreateError {
  std::filesystem::path path;
  int error = 0;
};

// Creates the first candidate that does not exist yet in `folder`, new and for writing.
std::expected<CreatedFile, CreateError> create_download(const std::filesystem::path& folder, const std::string& name);

}  // namespace korvane::terminal::zmodem

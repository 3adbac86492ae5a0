#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::base {

struct FileError {
  std::string message;  // the system's text, with the path
  std::string reason;   // the system's text alone, for a message that names the path itself
};

// Writes `content` to `path` so that a crash or power cut leaves either the old or the
// new file: the data goes to `path` + `tmp_suffix`, is flushed to disk, renamed over
// `path`, and the folder is flushed too. New files get `mode`. A symbolic link at `path`
// stays: the file it names (at the end of a chain) is the one replaced, beside itself.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                     std::string_view tmp_suffix = ".tmp", unsigned mode = 0600);

// Reads a whole file. A missing file is an error whose `missing` flag is set.
struct ReadError {
  std::string message;
  bool missing = false;
};
std::expected<std::string, ReadError> read_file(const std::filesystem::path& path);

// Reads a whole regular file of at most `max_bytes`. Anything else (a folder, a device or
// a pipe, also behind a link) is refused without waiting on it, and so is a longer file.
std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Creates `dir` with its missing parents; new folders get `mode`.
std::expected<void, FileError> create_private_dirs(const std::filesystem::path& dir, unsigned mode = 0700);

// The file at `path` readable by its owner only: created empty (0600) when missing, else
// its group and other bits taken away (of what a link names).
std::expected<void, FileError> make_private_file(const std::filesystem::path& path);
// The same for an existing folder (no group or other bits); a missing one is no error.
std::expected<void, FileError> make_private_dir(const std::filesystem::path& dir);

}  // namespace korvane::base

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
// stays a link: the file at the end of its chain is replaced, by a file written beside it.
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

// Makes the file at `path` readable by its owner only. A missing file is created empty
// with mode 0600; an existing one (or the file a link names) loses its group and other bits.
std::expected<void, FileError> make_private_file(const std::filesystem::path& path);
// Does the same for an existing folder, clearing its group and other bits. A missing folder
// is not an error.
std::expected<void, FileError> make_private_dir(const std::filesystem::path& dir);

}  // namespace korvane::base

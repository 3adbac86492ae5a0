#pragma once

// The explorer's local side: one table of file operations shaped like the remote
// side, whose failures come with their messages already in the user's language.
// Every operation runs synchronously on the calling thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ssh/sftp/client.h"
#include "ssh/sftp/edit.h"

namespace korvane::sftp {

using ssh::sftp::FileStamp;
using ssh::sftp::RemoteEntry;

struct LocalError {
  enum class Kind : std::uint8_t {
    Message,   // `message` is the translated text
    System,    // the system's error, unchanged: `code` and its text in `message`
    NotFile,   // a text file that isn't a regular file
    TooLarge,  // `size`
    Changed,   // the file changed after it was read
  };
  Kind kind = Kind::Message;
  std::string message;
  std::uint64_t size = 0;
  int code = 0;
};
template <class T>
using LocalResult = std::expected<T, LocalError>;

enum class PlaceKind : std::uint8_t { Home, Desktop, Documents, Downloads, Drive };
enum class DriveKind : std::uint8_t { Local = 0, Removable = 1, Network = 2, Optical = 3, Other = 4 };

struct Place {
  PlaceKind kind = PlaceKind::Home;
  DriveKind drive = DriveKind::Local;
  std::filesystem::path path;
};

struct LocalListing {
  std::string path;  // canonical
  std::vector<RemoteEntry> entries;
};

class LocalFileSystem {
 public:
  virtual ~LocalFileSystem() = default;
  virtual std::filesystem::path home_folder() const = 0;
  virtual LocalResult<LocalListing> list_local_folder(const std::filesystem::path& folder) const = 0;
  virtual std::vector<Place> local_places() const = 0;
  virtual std::filesystem::path downloads_folder() const = 0;
  virtual LocalResult<void> move_to_recycle_bin(const std::vector<std::filesystem::path>& paths) const = 0;
  virtual LocalResult<void> rename_local(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  virtual LocalResult<void> create_local_folder(const std::filesystem::path& path) const = 0;
  virtual LocalResult<void> create_local_folders(const std::filesystem::path& path) const = 0;
  virtual LocalResult<void> create_local_file(const std::filesystem::path& path) const = 0;
  virtual LocalResult<void> set_local_permissions(const std::filesystem::path& path, std::uint32_t bits) const = 0;
  virtual LocalResult<std::pair<std::vector<std::uint8_t>, FileStamp>> read_local_text(
      const std::filesystem::path& path, std::uint64_t limit) const = 0;
  virtual LocalResult<FileStamp> write_local_text(const std::filesystem::path& path,
                                                  const std::vector<std::uint8_t>& bytes,
                                                  std::optional<FileStamp> expected) const = 0;
  virtual LocalResult<void> open_local_file(const std::filesystem::path& path,
                                            const std::optional<std::string>& program) const = 0;
};

// The table of this system: XDG user folders and mount points, the FreeDesktop
// trash through GIO, renames that never replace, and saves through a temporary.
class LinuxFileSystem final : public LocalFileSystem {
 public:
  std::filesystem::path home_folder() const override;
  LocalResult<LocalListing> list_local_folder(const std::filesystem::path& folder) const override;
  std::vector<Place> local_places() const override;
  std::filesystem::path downloads_folder() const override;
  LocalResult<void> move_to_recycle_bin(const std::vector<std::filesystem::path>& paths) const override;
  LocalResult<void> rename_local(const std::filesystem::path& from, const std::filesystem::path& to) const override;
  LocalResult<void> create_local_folder(const std::filesystem::path& path) const override;
  LocalResult<void> create_local_folders(const std::filesystem::path& path) const override;
  LocalResult<void> create_local_file(const std::filesystem::path& path) const override;
  LocalResult<void> set_local_permissions(const std::filesystem::path& path, std::uint32_t bits) const override;
  LocalResult<std::pair<std::vector<std::uint8_t>, FileStamp>> read_local_text(const std::filesystem::path& path,
                                                                               std::uint64_t limit) const override;
  LocalResult<FileStamp> write_local_text(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                                          std::optional<FileStamp> expected) const override;
  LocalResult<void> open_local_file(const std::filesystem::path& path,
                                    const std::optional<std::string>& program) const override;
};

std::string place_label(const Place& place);
// The message of a failed call on `path`, in the user's language.
LocalError describe_file_error(int code, const std::filesystem::path& path);
std::string path_name_text(const std::filesystem::path& path);
// A program command split into words the way a shell would, without one: spaces
// separate, quotes group, a backslash escapes the next character.
std::optional<std::vector<std::string>> split_command(std::string_view command);

}  // namespace korvane::sftp

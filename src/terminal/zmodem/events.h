#pragma once

// What one step of the ZMODEM driver yields: bytes to show, lines to write, bytes to
// send and whether to ask the user for a folder or files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::terminal::zmodem {

enum class Direction : std::uint8_t { Download, Upload };

struct Failure {
  enum Kind : std::uint8_t {
    NoAnswer,
    PeerCancelled,
    Corrupt,
    Garbled,
    ReadFailed,
    WriteFailed,
    Disconnected,
    Protocol
  };
  Kind kind = Protocol;
  std::string path;   // ReadFailed, WriteFailed
  std::string error;  // ReadFailed, WriteFailed, Protocol
  bool operator==(const Failure&) const = default;
  static Failure of(Kind k) { return {k, {}, {}}; }
};

namespace ev {
struct Failed {
  Failure failure;
};
struct Started {
  std::optional<std::filesystem::path> folder;  // downloads
  Direction direction = Direction::Download;
};
struct Progress {
  std::string name;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t rate = 0;
};
struct Done {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t rate = 0;
  Direction direction = Direction::Download;
};
struct Skipped {
  std::string name;
};
struct FileFailed {
  std::string name;
  std::string error;
};
struct Cancelled {};
}  // namespace ev

using Event = std::variant<ev::Failed, ev::Started, ev::Progress, ev::Done, ev::Skipped, ev::FileFailed, ev::Cancelled>;

struct Output {
  std::vector<std::variant<std::string, Event>> items;  // display bytes or a line
  std::string send;
  std::optional<Direction> choose;

  void push_display_bytes(std::string_view bytes);
  void push(Event e) { items.emplace_back(std::move(e)); }
};

// From the UI to the driver.
namespace control {
struct Download {
  std::filesystem::path folder;
};
struct Upload {
  std::vector<std::filesystem::path> files;
};
struct Dismissed {};
struct Chosen {
  std::variant<Download, Upload, Dismissed> choice;
};
struct Cancel {};
struct PrepareUpload {
  std::vector<std::filesystem::path> files;
};
}  // namespace control

using ZmodemControl = std::variant<control::Chosen, control::Cancel, control::PrepareUpload>;

}  // namespace korvane::terminal::zmodem

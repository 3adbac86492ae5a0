#pragma once

// Sync browsing: the two panes of an SFTP tab in step. A user's move on one side is
// repeated as the same relative move on the other side. Both sides are Linux paths
// here, so folders are compared byte for byte on either side (a folder "App" is not
// "app"), and a repeated move is made only of names the other side can hold.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "explorer/history.h"

namespace korvane::explorer {

namespace sync_move {
struct Stay {};  // nothing to repeat
struct Follow {
  std::string path;
};
// The other side can't make the same move: sync browsing goes off.
struct Impossible {};
}  // namespace sync_move
using SyncMove = std::variant<sync_move::Stay, sync_move::Follow, sync_move::Impossible>;

// The move of the other pane (showing `other`, on side `other_remote`) that repeats a
// move from `previous` to `current` made on the side `remote`.
SyncMove mirror_move(std::string_view previous, std::string_view current, bool remote, std::string_view other,
                     bool other_remote);

// What the explorer does after a load finished.
namespace sync_step {
struct Nothing {};
// Open `path` on `remote`'s side; record it with follow_started.
struct Follow {
  bool remote = false;
  std::string path;
};
// Switch sync browsing off; `error` set: "Sync browsing is off: %{error}", else
// "The other side can’t make the same move".
struct TurnOff {
  std::optional<std::string> error;
};
// The matching folder couldn't be opened: ask whether to create it.
struct AskCreate {
  bool remote = false;
  std::string path;
  std::string error;
};
}  // namespace sync_step
using SyncStep = std::variant<sync_step::Nothing, sync_step::Follow, sync_step::TurnOff, sync_step::AskCreate>;

struct SyncTarget {
  std::string path;
  std::uint64_t generation = 0;
  bool remote = false;
  bool created = false;  // the folder was just created for sync browsing
};

// One explorer's sync-browsing state; the explorer carries out the steps.
class SyncBrowsing {
 public:
  explicit SyncBrowsing(bool on) : on_(on) {}
  bool on() const { return on_; }
  // False when nothing changed; a switch forgets every move in flight.
  bool set(bool on);
  // A load the user started on a side (Up, Root, Back, Forward, opening a row, a
  // parent crumb); call after `started_load` of that load.
  void mark(bool remote) { mirror_[remote] = on_; }
  // Called for any load that starts on a side: that side's next move is no longer one to
  // repeat, and a repeated move aimed at that side is forgotten.
  void started_load(bool remote);
  // The repeated move's load started on the target side.
  void follow_started(bool remote, std::string path, std::uint64_t generation, bool created);

  struct Finished {
    bool remote = false;
    std::uint64_t generation = 0;
    NavigationKind kind = NavigationKind::Navigate;
    std::optional<std::string> error;  // set: the load failed
    std::string previous, current;     // the folder before and after
    std::string other;                 // what the other pane shows
    bool dialog_open = false;          // the window already shows a dialog
  };
  SyncStep load_finished(const Finished& load);

 private:
  friend struct SyncBrowsingWatch;  // the tests' look at the repeated move in flight (testing/)
  bool on_;
  std::array<bool, 2> mirror_{false, false};  // by side: local, remote
  std::optional<SyncTarget> target_;
};

}  // namespace korvane::explorer

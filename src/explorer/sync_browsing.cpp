/*
 * Decides what the second pane does when the first one changes folder. mirror_move compares paths
 * and keeps no state, while SyncBrowsing remembers a mark for each side and at most one repeated
 * move in flight. A user's load runs started_load, mark, load_finished; a Follow result then leads
 * to started_load and follow_started for the other side. started_load has to come first in both
 * sequences, because it clears what the later call sets.
 */
#include "explorer/sync_browsing.h"

#include <vector>

#include "explorer/pane_paths.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::explorer {

namespace {

// A remote name is tested by joining it to its folder, a local one by itself.
bool name_fits(std::string_view name, bool remote, std::string_view folder) {
  if (remote) return ssh::sftp::join_remote_path(folder, name).has_value();
  return ssh::sftp::validate_local_name(std::string(name)).has_value();
}

}  // namespace

SyncMove mirror_move(std::string_view previous, std::string_view current, bool remote, std::string_view other,
                     bool other_remote) {
  if (previous.empty() || current == previous || other.empty()) return sync_move::Stay{};
  const auto before = path_ancestors(previous, remote);
  const auto after = path_ancestors(current, remote);
  std::size_t common = 0;
  while (common < before.size() && common < after.size() && before[common].path == after[common].path) ++common;
  // From /a/b/c/d to /a this is 3. A pane at /x/y has three entries counting the root, so it can't
  // go up that far.
  const std::size_t up = before.size() - common;
  // Folders with no ancestor in common, or only the root while the pane did not go to
  // the root itself, are not a move the other side can repeat.
  if (up > 0 && (common == 0 || (common == 1 && after.size() > 1))) return sync_move::Stay{};
  const auto theirs = path_ancestors(other, other_remote);
  if (up >= theirs.size()) return sync_move::Impossible{};
  std::string target = theirs[theirs.size() - 1 - up].path;
  for (std::size_t i = common; i < after.size(); ++i) {
    // Tested before joining, since each accepted name becomes part of the folder the next one is
    // tested in.
    if (!name_fits(after[i].label, other_remote, target)) return sync_move::Impossible{};
    target = join_pane_path(target, after[i].label, other_remote);
  }
  if (target == other) return sync_move::Stay{};
  return sync_move::Follow{std::move(target)};
}

bool SyncBrowsing::set(bool on) {
  if (on == on_) return false;
  on_ = on;
  mirror_ = {false, false};
  target_.reset();
  return true;
}

void SyncBrowsing::started_load(bool remote) {
  mirror_[remote] = false;
  if (target_ && target_->remote == remote) target_.reset();
}

void SyncBrowsing::follow_started(bool remote, std::string path, std::uint64_t generation, bool created) {
  target_ = SyncTarget{std::move(path), generation, remote, created};
}

SyncStep SyncBrowsing::load_finished(const Finished& load) {
  // Side and generation must both match; another load falls through to the marks.
  if (target_ && target_->remote == load.remote && target_->generation == load.generation) {
    const SyncTarget target = std::move(*target_);
    // Cleared before the result is looked at, so one follow is answered once.
    target_.reset();
    if (!load.error) return sync_step::Nothing{};
    if (target.created || load.dialog_open) return sync_step::TurnOff{*load.error};
    return sync_step::AskCreate{target.remote, target.path, *load.error};
  }
  const bool marked = mirror_[load.remote];
  // The mark is used up even by a failed load or a reload, and can't carry over to a later one.
  mirror_[load.remote] = false;
  if (!marked || !on_ || load.error || load.kind == NavigationKind::Reload) return sync_step::Nothing{};
  auto move = mirror_move(load.previous, load.current, load.remote, load.other, !load.remote);
  if (std::holds_alternative<sync_move::Impossible>(move)) return sync_step::TurnOff{};
  if (auto* follow = std::get_if<sync_move::Follow>(&move)) return sync_step::Follow{!load.remote, follow->path};
  return sync_step::Nothing{};
}

}  // namespace korvane::explorer

#pragma once

// What the update dialog shows of one status snapshot: its title, the versions line, the
// progress line with its bar, the problem, and the one action button that fits. Texts are
// in the current UI language. No Qt here.

#include <cstdint>
#include <optional>
#include <string>

#include "update/update_status.h"

namespace korvane::update {

// "Korvane 1.5.0" (not translated) while a version is offered.
std::string update_dialog_title(const UpdateStatusSnapshot& snapshot);

// The running version, and the day the offered release came out when its time says so.
std::string update_dialog_versions(const UpdateStatusSnapshot& snapshot);

struct UpdateDialogProgress {
  std::string text;
  std::uint64_t percent = 0;  // the bar, 0 to 100
};
// While downloading or verifying.
std::optional<UpdateDialogProgress> update_dialog_progress(const UpdateStatusSnapshot& snapshot);

// Why the update failed or cannot be installed from here.
std::optional<std::string> update_dialog_problem(const UpdateStatusSnapshot& snapshot);

enum class UpdateDialogAction { None, Restart, OpenDownloadPage, Download, Retry };
UpdateDialogAction update_dialog_action(const UpdateStatusSnapshot& snapshot);

}  // namespace korvane::update

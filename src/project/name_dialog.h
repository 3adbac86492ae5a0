#pragma once

// The one dialog that names the things of Projects: a new group, a group's new name, or a
// saved terminal's name (empty: its label follows the title again). A refusal is the
// window's form-error notification, and the dialog stays open with what the user typed.
// Enter confirms; the name field has the focus.

#include <cstdint>
#include <memory>

#include "hosts/data/host_data.h"

class QWidget;

namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class Dialog;
}

namespace korvane::project {

enum class NameMode : std::uint8_t { NewGroup, RenameGroup, RenameTerminal };

// `target` is the group or saved terminal renamed (unused for a new group); one the store
// does not hold opens with an empty field, and its confirm changes nothing.
shared::Dialog* open_project_name_dialog(NameMode mode, hosts::Id target, const std::shared_ptr<host::HostStore>& store,
                                         QWidget* window);

}  // namespace korvane::project

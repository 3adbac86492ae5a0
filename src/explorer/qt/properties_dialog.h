#pragma once

// The properties of a pane's selected items: where they are, their size, time, owner
// and group, and their permission bits as nine boxes and an octal field. Apply hands the
// change of the bits the user touched to `commit`; it changes nothing itself.

#include <functional>
#include <string>
#include <vector>

#include "explorer/file_entry.h"
#include "explorer/permission_form.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::explorer::qt {

// This computer's side shows the items but cannot change their permissions. None when
// nothing is selected or the window shows another dialog.
shared::Dialog* open_properties_dialog(QWidget* parent, bool remote, std::string folder, std::vector<FileEntry> entries,
                                       std::function<void(PermissionChange change)> commit);

}  // namespace korvane::explorer::qt

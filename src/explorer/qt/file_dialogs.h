#pragma once

// The pane's small dialogs: the name of a new file or folder or of a renamed item, and
// the question before a delete. Each opens only while its window shows no other dialog,
// hands what the user chose to `commit`, and gives the keyboard focus back to where it
// was when the dialog opened.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::explorer::qt {

// A new item (`is_file` picks the texts) or the rename of `current`.
struct NameDialogKind {
  bool is_file = false;
  std::optional<std::string> current;
};

// `existing` holds the names of the folder's entries, hidden ones included. An invalid
// name keeps the dialog open and says why. None when another dialog is open.
shared::Dialog* open_name_dialog(QWidget* parent, const NameDialogKind& kind, std::vector<std::string> existing,
                                 std::function<void(std::string name)> commit);
// The items `names` of the pane; the effect text says where they go, and names `folder`
// when one is given (two panes on screen leave the user to tell which folder is meant).
// None when another dialog is open or nothing is named.
shared::Dialog* open_delete_dialog(QWidget* parent, bool remote, std::vector<std::string> names,
                                   std::function<void()> commit, std::optional<std::string> folder = std::nullopt);

}  // namespace korvane::explorer::qt

#pragma once

// The group dialog: a new group (at the top level or inside another) or a group's new
// name and place. Its checks: a name, not one a sibling already has, and never a place
// inside the group itself.

#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <functional>
#include <vector>

#include "host_store/store.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::host {

// The groups as select entries, depth first: each level by sort order, then id, and each
// group followed by its subgroups; a subgroup's label is its parent's, " / " and its
// name. A left-out group is skipped with everything below it.
std::vector<std::pair<hosts::Id, QString>> group_choice_items(const std::vector<hosts::Group>& groups,
                                                              std::optional<hosts::Id> from,
                                                              const std::set<hosts::Id>& left_out);

struct NewGroupIn {
  std::optional<hosts::Id> parent;
};
struct RenameGroupOf {
  hosts::Id group_id = 0;
};

// Why a name cannot be taken: the text key, or none when it can.
std::optional<const char*> group_name_problem(const hosts::HostData& data, const QString& name,
                                              std::optional<hosts::Id> parent, std::optional<hosts::Id> self);

// Opens the dialog; a rename of a group the store does not hold opens nothing. `on_done`
// gets the new or renamed group's id.
shared::Dialog* open_group_dialog(const std::shared_ptr<HostStore>& store, std::variant<NewGroupIn, RenameGroupOf> mode,
                                  QWidget* parent, std::function<void(hosts::Id)> on_done = nullptr);

}  // namespace korvane::host

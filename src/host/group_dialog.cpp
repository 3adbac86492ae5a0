/*
 * Lets the user create a group, or rename one and move it to another parent, in one dialog. The
 * groups are flattened into a list of path labels for the parent field, with the top level put in
 * front, so entry 0 of the field means no parent and entry n is choice n - 1. On confirming, the
 * entry is turned back into a group id through the list captured at opening, the name is checked
 * against the store's data as it is then, and the change is made in a single store update.
 */
#include "host/group_dialog.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "hosts/data/moves.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "shared/select.h"

namespace korvane::host {
namespace {

// Each group's children in their order, found once: a scan of all groups per group was
// quadratic in a store of hundreds.
using Children = std::map<std::optional<hosts::Id>, std::vector<const hosts::Group*>>;

// Goes depth first, so a group comes right before its subgroups, each labelled with its path, such
// as "a / b". `depth_left` ends the recursion even if parent links form a circle.
void append_choices(const Children& children, std::optional<hosts::Id> parent, const QString& prefix,
                    std::vector<std::pair<hosts::Id, QString>>& out, std::size_t depth_left) {
  if (depth_left == 0) return;
  const auto level = children.find(parent);
  if (level == children.end()) return;
  for (const auto* g : level->second) {
    const QString label = prefix.isEmpty() ? QString::fromStdString(g->name)
                                           : prefix + QStringLiteral(" / ") + QString::fromStdString(g->name);
    out.emplace_back(g->id, label);
    append_choices(children, g->id, label, out, depth_left - 1);
  }
}

// Adding the input to the layout makes the new box its parent, whatever parent it was created
// with.
QWidget* field(const QString& label, QWidget* input, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.375));
  auto* text = shared::plain_label(label, box);
  shared::set_text_size(text, "small");
  column->addWidget(text);
  column->addWidget(input);
  return box;
}

}  // namespace

std::vector<std::pair<hosts::Id, QString>> group_choice_items(const std::vector<hosts::Group>& groups,
                                                              std::optional<hosts::Id> from,
                                                              const std::set<hosts::Id>& left_out) {
  Children children;
  // Leaving out a group leaves out everything below it as well: with a > b > c and b left out, c
  // is still filed under b, but the walk never gets to b.
  for (const auto& g : groups)
    if (!left_out.contains(g.id)) children[g.parent_id].push_back(&g);
  for (auto& [parent, level] : children)
    std::sort(level.begin(), level.end(), [](const hosts::Group* a, const hosts::Group* b) {
      // Equal sort orders are settled by id, so the list comes out the same every time.
      return a->sort_order != b->sort_order ? a->sort_order < b->sort_order : a->id < b->id;
    });
  std::vector<std::pair<hosts::Id, QString>> out;
  // The deepest possible chain holds all groups, and one more level is needed to find that the
  // last has no children: three nested groups use the values 4, 3, 2 and 1. No real tree is cut
  // short.
  append_choices(children, from, QString(), out, groups.size() + 1);
  return out;
}

// Returns a translation key for the caller to localize, or nothing when the name and the place can
// be used.
std::optional<const char*> group_name_problem(const hosts::HostData& data, const QString& name,
                                              std::optional<hosts::Id> parent, std::optional<hosts::Id> self) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return "host.group_dialog.enter_name";
  // Only an existing group can end up inside itself. Putting it below one of its own subgroups
  // would close a circle that no longer hangs from the top level.
  if (self && parent) {
    if (*parent == *self) return "host.group_dialog.into_itself";
    auto below = hosts::group_subtree(data, *self);
    if (std::find(below.begin(), below.end(), *parent) != below.end()) return "host.group_dialog.into_itself";
  }
  // Only siblings under the same parent clash, compared without outer blanks but with upper and
  // lower case kept apart. A group being renamed doesn't clash with itself; for a new one `self`
  // is empty, so every sibling counts.
  for (const auto& g : data.groups)
    if (g.parent_id == parent && g.id != self && QString::fromStdString(g.name).trimmed() == trimmed)
      return "host.group_dialog.duplicate";
  return std::nullopt;
}

shared::Dialog* open_group_dialog(const std::shared_ptr<HostStore>& store, std::variant<NewGroupIn, RenameGroupOf> mode,
                                  QWidget* parent, std::function<void(hosts::Id)> on_done) {
  const auto* rename = std::get_if<RenameGroupOf>(&mode);
  const hosts::Group* group = nullptr;
  std::optional<hosts::Id> place;
  if (rename) {
    for (const auto& g : store->data().groups)
      if (g.id == rename->group_id) group = &g;
    // The group may be gone by now; no dialog is made then, and callers get null.
    if (!group) return nullptr;
    place = group->parent_id;
  } else {
    place = std::get<NewGroupIn>(mode).parent;
  }
  std::set<hosts::Id> left_out;
  // The group and its subgroups are not offered as its own parent.
  if (group) left_out.insert(group->id);
  auto choices = group_choice_items(store->data().groups, std::nullopt, left_out);
  std::vector<QString> labels{i18n::localize("host.group_dialog.top_level")};
  // Stays at the top level when there is no parent or when the parent is not among the choices.
  int selected = 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    labels.push_back(choices[i].second);
    if (place == choices[i].first) selected = static_cast<int>(i + 1);
  }

  auto* dialog = new shared::Dialog(
      "group-dialog", i18n::localize(rename ? "host.group_dialog.title_rename" : "host.group_dialog.title_new"),
      parent);
  // The dialog deletes itself when closed, so the returned pointer is good only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  auto* name = new shared::TextInput("group-name", i18n::localize("host.group_dialog.name_placeholder"), content);
  if (group) {
    name->setText(QString::fromStdString(group->name));
    name->selectAll();
  }
  auto* inside = new shared::Select("group-parent", labels, selected, QString(), content);
  column->addWidget(field(i18n::localize("host.group_dialog.name"), name, content));
  column->addWidget(field(i18n::localize("host.group_dialog.parent"), inside, content));
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(rename ? "common.save" : "host.group_dialog.create")));
  // Keeps the id rather than `group`, which points into the store's data and may not outlast a
  // change made while the dialog is open.
  const std::optional<hosts::Id> self = group ? std::optional(group->id) : std::nullopt;
  // `choices` is copied so that the positions keep matching the labels shown, even if groups are
  // added or removed meanwhile.
  dialog->on_confirm([store, dialog, name, inside, choices, self, on_done] {
    const int chosen = inside->selected().value_or(0);
    const std::optional<hosts::Id> parent_id = chosen > 0 && chosen <= static_cast<int>(choices.size())
                                                   ? std::optional(choices[chosen - 1].first)
                                                   : std::nullopt;
    // Checked against the current data, since a group of the same name may have appeared after the
    // dialog opened. A refusal returns before the store is touched.
    if (auto problem = group_name_problem(store->data(), name->text(), parent_id, self)) {
      shared::push_notification(dialog->parentWidget(),
                                shared::form_error_notification(i18n::localize(*problem), name));
      return false;
    }
    const std::string text = name->text().trimmed().toStdString();
    hosts::Id id = store->update([&](hosts::HostData& d) {
      if (!self) return hosts::add_group(d, text, parent_id);
      hosts::rename_group(d, *self, text);
      // Looked up afresh in the data being changed. The move is made only if the parent really
      // differs, so a plain rename leaves the group where it is, and a group that has vanished is
      // not moved.
      const hosts::Group* now = nullptr;
      for (const auto& g : d.groups)
        if (g.id == *self) now = &g;
      if (now && now->parent_id != parent_id) {
        if (parent_id)
          hosts::move_host_node(d, {hosts::HostNodeKind::Group, *self}, hosts::HostDropInto{*parent_id});
        else
          hosts::move_host_node(d, {hosts::HostNodeKind::Group, *self}, hosts::HostDropTopLevel{});
      }
      return *self;
    });
    // Runs after the update, so the callback finds the change already in the store.
    if (on_done) on_done(id);
    return true;
  });
  dialog->open();
  name->setFocus();
  return dialog;
}

}  // namespace korvane::host

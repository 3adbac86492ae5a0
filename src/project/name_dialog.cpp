/*
 * Builds the naming dialog and carries the confirmed text into the host store. The mode chooses
 * the wording, the starting text and the store update that a confirm runs. The group checks and
 * lookups run on the store as it stands at confirm, not as it stood when the dialog opened, so a
 * group removed in between is not written back.
 */
#include "project/name_dialog.h"

#include <QVBoxLayout>
#include <algorithm>

#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "project/project_tree.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"

namespace korvane::project {
namespace {

// Translation keys rather than shown text; the views point at string literals, so they outlive any
// copy of the struct.
struct ModeTexts {
  std::string_view title, confirm, placeholder;
};

ModeTexts texts_of(NameMode mode) {
  switch (mode) {
    case NameMode::NewGroup:
      return {"project.dialog.new_group", "project.dialog.create", "project.dialog.group_placeholder"};
    case NameMode::RenameGroup:
      return {"project.dialog.rename_group", "common.save", "project.dialog.group_placeholder"};
    case NameMode::RenameTerminal:
      return {"project.dialog.rename_terminal", "common.save", "project.dialog.terminal_placeholder"};
  }
  return {};
}

// The field starts with the group's name, or the terminal's own name once the user gave
// it one (until then its label is the title, and an empty field keeps it so).
QString initial_name(NameMode mode, hosts::Id target, const hosts::HostData& data) {
  if (mode == NameMode::RenameGroup)
    for (const auto& g : data.terminal_groups)
      if (g.id == target) return QString::fromStdString(g.name);
  if (mode == NameMode::RenameTerminal)
    for (const auto& t : data.saved_terminals)
      if (t.id == target && t.renamed) return QString::fromStdString(t.name);
  // A new group, a target the store does not hold and a terminal without a name of its own all end
  // here.
  return {};
}

// The field takes the mark and the focus, for the name to be typed again.
void refuse(QWidget* window, shared::TextInput* input, std::string_view key) {
  shared::push_notification(window, shared::form_error_notification(i18n::localize(key), input));
  input->setFocus(Qt::OtherFocusReason);
}

// Applies the typed name; false (with the refusal shown) keeps the dialog open.
bool submit(NameMode mode, hosts::Id target, const std::shared_ptr<host::HostStore>& store, QWidget* window,
            shared::TextInput* input) {
  const std::string name = trimmed_name(input->text().toStdString());
  // A terminal's name is not refused here: empty is a valid answer, which is why its field is not
  // marked required.
  if (mode == NameMode::RenameTerminal) {
    const std::string base = i18n::localize("host.saved_terminal.name").toStdString();
    store->update([&](hosts::HostData& d) { hosts::rename_saved_terminal(d, target, terminal_name(name), base); });
    return true;
  }
  // Stays empty for a new group; the update below tests it again to choose between adding and
  // renaming.
  const std::optional<hosts::Id> renaming = mode == NameMode::RenameGroup ? std::optional(target) : std::nullopt;
  if (auto problem = group_name_problem(store->data(), name, renaming)) {
    refuse(window, input,
           *problem == GroupNameProblem::Missing ? "project.dialog.name_missing" : "project.dialog.group_taken");
    return false;
  }
  store->update([&](hosts::HostData& d) {
    if (!renaming) {
      hosts::add_terminal_group(d, name);
      return;
    }
    const auto& groups = d.terminal_groups;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const hosts::TerminalGroup& g) { return g.id == target; });
    // The group may be gone by now: nothing changes then, and the dialog still closes.
    if (it == groups.end()) return;
    // A copy of the whole record, so that the update hands back the group's other fields
    // unchanged.
    hosts::TerminalGroup renamed = *it;
    renamed.name = name;
    hosts::update_terminal_group(d, renamed);
  });
  return true;
}

}  // namespace

shared::Dialog* open_project_name_dialog(NameMode mode, hosts::Id target, const std::shared_ptr<host::HostStore>& store,
                                         QWidget* window) {
  const ModeTexts texts = texts_of(mode);
  auto* dialog = new shared::Dialog("project-name-dialog", i18n::localize(texts.title), window);
  // Qt deletes the dialog once it closes, so the returned pointer must not be used after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  auto* input = new shared::TextInput("project-name", i18n::localize(texts.placeholder), content);
  input->setText(initial_name(mode, target, store->data()));
  input->selectAll();
  auto* field = new shared::FormField(i18n::localize("project.dialog.name"), input, 1, content);
  field->set_required(mode != NameMode::RenameTerminal);
  column->addWidget(field);
  dialog->set_content(content);
  dialog->set_footer(shared::build_dialog_footer("commit", i18n::localize(texts.confirm)));
  // The callback holds its own share of the store; `input` is a bare pointer to a widget inside
  // the dialog's content.
  dialog->on_confirm([mode, target, store, window, input] { return submit(mode, target, store, window, input); });
  dialog->open();
  input->setFocus();
  return dialog;
}

}  // namespace korvane::project

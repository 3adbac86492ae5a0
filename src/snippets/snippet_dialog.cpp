/*
 * Builds the category and snippet forms from the store's current data and writes the result back
 * when the user confirms. Each form turns the category tree into a flat list of labels with a
 * parallel list of ids, so that a chosen index leads back to a category. The confirm callbacks
 * read the widgets, check the input and then change the store; returning false keeps the form
 * open. Whether a record is being edited is decided once, on opening, and carried into the
 * callback.
 */
#include "snippets/snippet_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "base/unicode.h"
#include "host_store/store.h"
#include "hosts/data/snippet_rules.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "shared/select.h"

namespace korvane::snippets {
namespace {

// Stacks label, input and description in one box. An empty label or description adds no widget and
// so leaves no gap; the run switch, which has its own text, passes an empty label.
QWidget* field(const QString& label, const QString& description, QWidget* input, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.375));
  if (!label.isEmpty()) {
    auto* text = shared::plain_label(label, box);
    shared::set_text_size(text, "small");
    column->addWidget(text);
  }
  column->addWidget(input);
  if (!description.isEmpty()) {
    auto* note = shared::plain_label(description, box);
    shared::set_text_size(note, "xsmall");
    shared::set_tone(note, "muted");
    column->addWidget(note);
  }
  return box;
}

// Without a field the message concerns the form as a whole, as when a category cannot go under the
// chosen parent.
void refuse(QWidget* window, const QString& message, shared::TextInput* field = nullptr) {
  shared::push_notification(window, shared::form_error_notification(message, field));
}

// The field has no default here, so that a call without one resolves to the overload above instead
// of being ambiguous.
void refuse(QWidget* window, const QString& message, shared::TextArea* field) {
  shared::push_notification(window, shared::form_error_notification(message, field));
}

// The dialog deletes itself when it closes, so the pointer handed back to the caller is good only
// until then.
shared::Dialog* new_form_dialog(std::string_view id, const QString& title, QWidget* window) {
  auto* dialog = new shared::Dialog(id, title, window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

// Hands the new widget back through `content` as well as by return value, because callers need it
// as the parent of their inputs. They cast its layout to QVBoxLayout, so the layout type must stay
// the same.
QWidget* form_column(QWidget*& content) {
  content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  return content;
}

// The command area grows with its lines from 4 to 12 rows, then scrolls.
void grow_with_lines(shared::TextArea* area) {
  auto fit = [area] {
    // One line still gives 4 rows, 7 lines give 7, and 30 lines give 12 with scrolling.
    const int lines = std::clamp(area->document()->lineCount(), 4, 12);
    const int line = area->fontMetrics().lineSpacing();
    // Margins and frame are added on top of the text rows; without them the last row would be cut
    // off.
    const int frame = int(area->document()->documentMargin() * 2) + area->frameWidth() * 2 +
                      area->contentsMargins().top() + area->contentsMargins().bottom();
    area->setFixedHeight(lines * line + frame);
  };
  QObject::connect(area, &QPlainTextEdit::textChanged, area, fit);
  // Text set before the connection sent its signal unheard, so the first height is computed here.
  fit();
}

}  // namespace

void category_options(const std::vector<hosts::SnippetCategory>& categories, std::optional<Id> parent,
                      const QString& prefix, std::size_t depth, std::optional<Id> excluded,
                      std::vector<std::pair<Id, QString>>& out) {
  // Bounds the recursion if parent links form a loop: with 3 categories, depths 0 to 3 run and
  // depth 4 returns.
  if (depth > categories.size()) return;
  std::vector<const hosts::SnippetCategory*> level;
  // An empty `excluded` equals no id, so nothing is left out. Skipping the excluded category also
  // skips its subtree, since the recursion never enters it.
  for (const auto& c : categories)
    if (c.parent_id == parent && c.id != excluded) level.push_back(&c);
  std::stable_sort(level.begin(), level.end(), [](const hosts::SnippetCategory* a, const hosts::SnippetCategory* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    return hosts::compare_name_then_id(a->name, a->id, b->name, b->id) < 0;
  });
  for (const auto* c : level) {
    const QString name = QString::fromStdString(c->name);
    const QString label = prefix.isEmpty() ? name : prefix + QStringLiteral(" / ") + name;
    out.emplace_back(c->id, label);
    // The full label becomes the prefix of the next level: "Servers", then "Servers / Web", then
    // "Servers / Web / Logs".
    category_options(categories, c->id, label, depth + 1, excluded, out);
  }
}

shared::Dialog* open_category_dialog(CategoryDialogRequest request, const std::shared_ptr<host::HostStore>& store,
                                     QWidget* window) {
  const auto& data = store->data();
  // `editing` stays empty for a new category and for a rename whose record is gone; title, button
  // text and the final store operation all follow from it.
  std::optional<Id> editing, parent;
  QString name;
  if (auto* rename = std::get_if<Rename>(&request)) {
    auto it = std::find_if(data.snippet_categories.begin(), data.snippet_categories.end(),
                           [&](const hosts::SnippetCategory& c) { return c.id == rename->category; });
    if (it != data.snippet_categories.end()) {
      editing = it->id;
      parent = it->parent_id;
      name = QString::fromStdString(it->name);
    }
  } else if (auto* in = std::get_if<NewIn>(&request)) {
    parent = in->parent;
  }
  std::vector<std::pair<Id, QString>> options;
  // Excluding the edited category keeps it and its descendants out of the parent choices, so the
  // form cannot offer a move that makes a loop.
  category_options(data.snippet_categories, std::nullopt, {}, 0, editing, options);
  // Both lists begin with the top-level entry and grow together, so an index in the select is the
  // same index in `parent_ids`.
  std::vector<std::optional<Id>> parent_ids{std::nullopt};
  std::vector<QString> labels{i18n::localize("snippets.category.top_level")};
  int selected = 0;
  for (const auto& [id, label] : options) {
    // The size before the push is the index this id is about to get. With options 7 and 9 and
    // parent 9, the list holds {none, 7} at that point, so `selected` becomes 2.
    if (parent == id) selected = static_cast<int>(parent_ids.size());
    parent_ids.push_back(id);
    labels.push_back(label);
  }

  auto* dialog = new_form_dialog(
      "snippet-category-dialog",
      i18n::localize(editing ? "snippets.category.rename_title" : "snippets.category.new_title"), window);
  QWidget* content = nullptr;
  auto* column = static_cast<QVBoxLayout*>(form_column(content)->layout());
  auto* name_input =
      new shared::TextInput("snippet-category-name", i18n::localize("snippets.category.name_placeholder"), content);
  name_input->setText(name);
  name_input->selectAll();
  auto* parent_select = new shared::Select("snippet-category-parent", labels, selected, QString(), content);
  parent_select->set_width_from_options(false);
  column->addWidget(field(i18n::localize("snippets.category.name"), {}, name_input, content));
  column->addWidget(field(i18n::localize("snippets.category.parent"), {}, parent_select, content));
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(editing ? "common.save" : "snippets.dialog.create")));
  // The shared pointer keeps the store alive as long as the callback exists. `parent_ids` is
  // copied because the local list ends with this function, while the callback runs later.
  dialog->on_confirm([store, window, name_input, parent_select, parent_ids, editing] {
    const std::string trimmed(base::trim_unicode_white(name_input->text().toStdString()));
    // No selection counts as index 0, and an index outside the list also falls back to the top
    // level.
    const int chosen = parent_select->selected().value_or(0);
    const std::optional<Id> parent_id =
        chosen >= 0 && chosen < static_cast<int>(parent_ids.size()) ? parent_ids[chosen] : std::nullopt;
    if (trimmed.empty()) {
      refuse(window, i18n::localize("snippets.category.name_missing"), name_input);
      return false;
    }
    // Read again from the store, since records may have changed while the dialog was open.
    const auto& categories = store->data().snippet_categories;
    // Names need to differ only among siblings, and the comparison is exact, so "Web" and "web"
    // can stand side by side. The edited category does not clash with itself; for a new one
    // `editing` is empty and no record is exempt.
    if (std::any_of(categories.begin(), categories.end(), [&](const hosts::SnippetCategory& c) {
          return c.parent_id == parent_id && c.name == trimmed && c.id != editing;
        })) {
      refuse(window, i18n::localize("snippets.category.name_taken"), name_input);
      return false;
    }
    // A new category counts as applied when its returned id is positive; an edit reports its own
    // result. A move can still be refused here, because the tree may have changed since the
    // choices were listed.
    const bool applied = store->update([&](hosts::HostData& d) {
      if (!editing) return hosts::add_snippet_category(d, trimmed, parent_id) > 0;
      return hosts::update_snippet_category(d, *editing, trimmed, parent_id);
    });
    if (!applied) {
      refuse(window, i18n::localize("snippets.category.into_itself"));
      return false;
    }
    return true;
  });
  dialog->open();
  // Focus goes to the name after opening, so the user can type at once over the text selected
  // earlier.
  name_input->setFocus();
  return dialog;
}

shared::Dialog* open_snippet_dialog(SnippetDialogRequest request, const std::shared_ptr<host::HostStore>& store,
                                    QWidget* window) {
  const auto& data = store->data();
  std::optional<Id> editing;
  hosts::SnippetDraft draft;
  // New snippets start with running on click switched on. An edit starts with it off, and a record
  // that is found then replaces the whole draft with its own values.
  draft.run_on_click = true;
  if (auto* edit = std::get_if<EditSnippet>(&request)) {
    draft.run_on_click = false;
    auto it = std::find_if(data.snippets.begin(), data.snippets.end(),
                           [&](const hosts::Snippet& s) { return s.id == edit->snippet; });
    if (it != data.snippets.end()) {
      editing = it->id;
      // Positional initialisation: the values must follow the field order of SnippetDraft.
      draft = {it->category_id, it->scope, it->name, it->command, it->run_on_click};
    }
  } else {
    draft.category_id = std::get<NewSnippet>(request).category;
  }
  std::vector<std::pair<Id, QString>> options;
  // Nothing is excluded, because a snippet may go into whichever category is listed.
  category_options(data.snippet_categories, std::nullopt, {}, 0, std::nullopt, options);
  std::vector<std::optional<Id>> category_ids{std::nullopt};
  std::vector<QString> labels{i18n::localize("snippets.dialog.no_category")};
  int selected = 0;
  for (const auto& [id, label] : options) {
    // The test for 0 keeps the first match, should an id be listed twice.
    if (draft.category_id == id && selected == 0) selected = static_cast<int>(category_ids.size());
    category_ids.push_back(id);
    labels.push_back(label);
  }

  auto* dialog = new_form_dialog(
      "snippet-dialog", i18n::localize(editing ? "snippets.dialog.edit_title" : "snippets.dialog.new_title"), window);
  dialog->setMinimumWidth(shared::kit_style().px(36));
  QWidget* content = nullptr;
  auto* column = static_cast<QVBoxLayout*>(form_column(content)->layout());
  auto* name_input = new shared::TextInput("snippet-name", i18n::localize("snippets.dialog.name_placeholder"), content);
  name_input->setText(QString::fromStdString(draft.name));
  auto* category_select = new shared::Select("snippet-category", labels, selected, QString(), content);
  category_select->set_width_from_options(false);
  auto* command_input =
      new shared::TextArea("snippet-command", i18n::localize("snippets.dialog.command_placeholder"), content);
  command_input->set_mono(true);
  // Tab leads on to the next control instead of entering a tab character, so the form can be
  // walked by keyboard.
  command_input->set_tab_moves_focus(true);
  command_input->setPlainText(QString::fromStdString(draft.command));
  // Called after the text is set, so that an existing command opens at its proper height.
  grow_with_lines(command_input);
  auto* run_switch =
      new shared::Switch("snippet-run-on-click", i18n::localize("snippets.dialog.run_on_click"), content);
  run_switch->setChecked(draft.run_on_click);
  column->addWidget(field(i18n::localize("snippets.dialog.name"), {}, name_input, content));
  column->addWidget(field(i18n::localize("snippets.dialog.category"), {}, category_select, content));
  column->addWidget(field(i18n::localize("snippets.dialog.command"),
                          i18n::localize("snippets.dialog.command_description"), command_input, content));
  column->addWidget(field({}, i18n::localize("snippets.dialog.run_on_click_description"), run_switch, content));
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(editing ? "common.save" : "snippets.dialog.create")));
  // The form has no control for the scope; it is carried along so that saving an edit keeps the
  // stored one.
  const hosts::SnippetScope scope = draft.scope;
  dialog->on_confirm(
      [store, window, name_input, category_select, command_input, run_switch, category_ids, editing, scope] {
        const int chosen = category_select->selected().value_or(0);
        const std::optional<Id> category =
            chosen >= 0 && chosen < static_cast<int>(category_ids.size()) ? category_ids[chosen] : std::nullopt;
        // The shared rules check name and command and return either a draft or the error that
        // decides which field the message points to.
        auto built = hosts::build_snippet_draft(name_input->text().toStdString(),
                                                command_input->toPlainText().toStdString(), category);
        if (!built) {
          if (built.error() == hosts::SnippetDraftError::MissingCommand)
            refuse(window, i18n::localize("host.snippet_draft.command"), command_input);
          else
            refuse(window, i18n::localize("host.snippet_draft.name"), name_input);
          return false;
        }
        // The builder receives only name, command and category, so scope and run flag have to be
        // filled in before the draft is stored.
        built->scope = scope;
        built->run_on_click = run_switch->isChecked();
        store->update([&](hosts::HostData& d) {
          if (editing)
            hosts::update_snippet(d, *editing, *built);
          else
            hosts::add_snippet(d, *built);
        });
        return true;
      });
  dialog->open();
  name_input->setFocus();
  return dialog;
}

}  // namespace korvane::snippets

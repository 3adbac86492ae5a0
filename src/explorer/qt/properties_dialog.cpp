/*
 * Builds the dialog around a `PermissionForm`, which holds the permission state while the widgets
 * only mirror it. An edit goes from a widget's callback into the form, and the form's new state is
 * then written back to the other widgets, with a flag keeping those writes from counting as edits.
 * The form and the widget pointers sit in one shared `View`: the confirm handler owns it, the
 * widgets' callbacks hold it weakly. Confirming asks the form for a change and passes it to the
 * caller, if there is one.
 */
#include "explorer/qt/properties_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>

#include "explorer/formats.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

namespace {

// Ordered by class, then by right, to match the index `c * 3 + r` used for the boxes: group (1)
// and execute (2) give index 5, mask 0010.
constexpr std::uint32_t kMasks[9] = {0400, 0200, 0100, 0040, 0020, 0010, 0004, 0002, 0001};
constexpr const char* kClasses[3] = {"explorer.properties.class_owner", "explorer.properties.class_group",
                                     "explorer.properties.class_others"};
constexpr const char* kRights[3] = {"explorer.properties.read", "explorer.properties.write",
                                    "explorer.properties.execute"};
const QString kDash = QStringLiteral("\u2014");

// The same value on every item, "—" when none has one, "(mixed)" when they differ.
QString shared_value(const std::vector<FileEntry>& entries, SharedText FileEntry::*field) {
  // `front()` needs at least one entry; the dialog returns early on an empty selection.
  const auto& first = entries.front().*field;
  for (const FileEntry& e : entries)
    if (e.*field != first) return i18n::localize("explorer.properties.mixed");
  return first ? QString::fromUtf8(*first) : kDash;
}

// One folder among the items turns the whole size into a dash, as its contents are not counted.
// Otherwise the text gives the sum both formatted and as an exact number of bytes.
QString size_text(const std::vector<FileEntry>& entries) {
  std::uint64_t total = 0;
  for (const FileEntry& e : entries) {
    if (e.folder_like()) return kDash;
    total += e.size;
  }
  return i18n::localize(i18n::plural_key("explorer.properties.size", total),
                        {{"size", format_size(total)}, {"count", std::to_string(total)}});
}

QLabel* small_label(const QString& text, QWidget* parent, bool muted = false) {
  auto* label = shared::plain_label(text, parent);
  shared::set_text_size(label, "small");
  if (muted) shared::set_tone(label, "muted");
  return label;
}

// The widgets that follow the form after each edit.
struct View {
  // Must stay the first member: `View{PermissionForm(...)}` initializes the members in order and
  // leaves the rest at their defaults.
  PermissionForm form;
  // The widgets belong to their Qt parents; these pointers own nothing. `dir_x` stays null unless
  // a folder is selected and its permissions can be changed.
  shared::Checkbox* boxes[9] = {};
  shared::TextInput* octal = nullptr;
  QLabel* mixed_note = nullptr;
  shared::Checkbox* dir_x = nullptr;
  // True while code, not the user, sets the widgets; the callbacks that feed the form then return
  // at once.
  bool updating = false;

  // Needs all nine boxes and the octal field to exist. With bits 0644 it ticks boxes 0, 1, 3 and
  // 6.
  void refresh() {
    updating = true;
    for (int i = 0; i < 9; ++i) boxes[i]->setChecked((form.bits() & kMasks[i]) != 0);
    octal->setText(QString::fromUtf8(form.octal_text()));
    if (mixed_note) mixed_note->setVisible(form.shows_mixed_note());
    if (dir_x) dir_x->setEnabled(form.recursive());
    updating = false;
  }
};

void add_detail(QGridLayout* grid, const char* key, const QString& value, QWidget* parent) {
  // One past the last row, so each call adds its line below the ones before.
  const int row = grid->rowCount();
  grid->addWidget(small_label(i18n::localize(key), parent, true), row, 0);
  auto* shown = small_label(value, parent);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setWordWrap(true);
  grid->addWidget(shown, row, 1, 1, 3);
}

}  // namespace

// The caller gets a pointer to a dialog that deletes itself on closing, so it must not be used
// after that. `commit` runs only on confirming, and only if the form yields a change.
shared::Dialog* open_properties_dialog(QWidget* parent, bool remote, std::string folder, std::vector<FileEntry> entries,
                                       std::function<void(PermissionChange change)> commit) {
  if (entries.empty() || QApplication::activeModalWidget()) return nullptr;
  const QString title =
      entries.size() == 1
          ? i18n::localize("explorer.properties.title_one", {{"name", entries.front().name}})
          : i18n::localize("explorer.properties.title_several.other", {{"count", std::to_string(entries.size())}});
  auto* dialog = new shared::Dialog("properties-dialog", title, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Permissions of this computer's files are not changed from here.
  auto view = std::make_shared<View>(View{PermissionForm(entries, remote)});
  const PermissionForm& form = view->form;

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  auto* details = new QGridLayout;
  details->setHorizontalSpacing(shared::kit_style().px(0.75));
  details->setColumnMinimumWidth(0, shared::kit_style().px(5));
  add_detail(details, "explorer.properties.location", QString::fromUtf8(folder), content);
  add_detail(details, "explorer.column.size", size_text(entries), content);
  if (entries.size() == 1)
    add_detail(details, "explorer.column.modified",
               entries.front().modified ? QString::fromUtf8(format_file_time(std::int64_t(*entries.front().modified)))
                                        : QString(),
               content);
  if (remote) {
    add_detail(details, "explorer.column.owner", shared_value(entries, &FileEntry::owner), content);
    add_detail(details, "explorer.properties.group", shared_value(entries, &FileEntry::group), content);
  }
  column->addLayout(details);
  auto* line = new QFrame(content);
  shared::set_block(line, "separator");
  line->setFixedHeight(1);
  column->addWidget(line);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(shared::kit_style().px(0.75));
  grid->setColumnMinimumWidth(0, shared::kit_style().px(5));
  for (int c = 0; c < 3; ++c) {
    grid->addWidget(small_label(i18n::localize(kClasses[c]), content), c, 0);
    for (int r = 0; r < 3; ++r) {
      const int index = c * 3 + r;
      auto* box = new shared::Checkbox("perm" + std::to_string(index), i18n::localize(kRights[r]), content);
      box->setEnabled(form.supported());
      // The weak pointer avoids tying the view's life to its own widgets. The refresh carries the
      // new bit to the octal field: ticking group write on 644 shows 664.
      box->on_toggle([weak = std::weak_ptr<View>(view), mask = kMasks[index]](bool on) {
        auto v = weak.lock();
        if (!v || v->updating) return;
        v->form.toggle(mask, on);
        v->refresh();
      });
      view->boxes[index] = box;
      grid->addWidget(box, c, r + 1);
    }
  }
  grid->addWidget(small_label(i18n::localize("explorer.properties.octal"), content), 3, 0);
  view->octal = new shared::TextInput("perm-octal", kDash, content);
  // Zero to three digits are accepted, so the field can be emptied while typing; 8 and 9 can't be
  // entered.
  view->octal->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-7]{0,3}"), view->octal));
  view->octal->setMaximumWidth(shared::kit_style().px(5));
  view->octal->setEnabled(form.supported());
  view->octal->on_change([weak = std::weak_ptr<View>(view)](const QString& text) {
    auto v = weak.lock();
    if (!v || v->updating) return;
    v->form.type_octal(text.toStdString());
    // The boxes follow a complete value; the field keeps what is being typed.
    v->updating = true;
    // Not `refresh()`, which would also rewrite the octal field under the user's cursor. Without
    // the flag, each box set here would run its own callback and cause just that.
    for (int i = 0; i < 9; ++i) v->boxes[i]->setChecked((v->form.bits() & kMasks[i]) != 0);
    if (v->mixed_note) v->mixed_note->setVisible(v->form.shows_mixed_note());
    v->updating = false;
  });
  grid->addWidget(view->octal, 3, 1, 1, 3, Qt::AlignLeft);
  column->addLayout(grid);

  const auto note = [&](const char* key) {
    auto* label = shared::plain_label(i18n::localize(key), content);
    shared::set_text_size(label, "xsmall");
    shared::set_tone(label, "muted");
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
  };
  view->mixed_note = note("explorer.properties.mixed_note");
  if (!form.supported()) {
    // No names in the form means that the selection holds nothing but links, which gets its own
    // explanation.
    const bool only_links = form.names().empty();
    note(only_links ? "explorer.properties.links" : "explorer.properties.unsupported");
  }
  if (form.has_folder() && form.supported()) {
    auto* recursive = new shared::Checkbox("perm-recursive", i18n::localize("explorer.properties.recursive"), content);
    view->dir_x = new shared::Checkbox("perm-dir-x", i18n::localize("explorer.properties.dir_x"), content);
    // Ticked before its callback is attached, so this does not count as an edit.
    view->dir_x->setChecked(true);
    recursive->on_toggle([weak = std::weak_ptr<View>(view)](bool on) {
      // The refresh is what enables or disables the folder option below, which matters only for a
      // recursive change.
      if (auto v = weak.lock()) v->form.set_recursive(on), v->refresh();
    });
    view->dir_x->on_toggle([weak = std::weak_ptr<View>(view)](bool on) {
      if (auto v = weak.lock(); v && !v->updating) v->form.set_dir_x(on);
    });
    column->addWidget(recursive);
    column->addWidget(view->dir_x);
  }
  // Comes after all the widgets are built, since it fills them from the form and hides the mixed
  // note if it does not apply.
  view->refresh();

  dialog->set_content(content);
  dialog->set_footer(shared::build_dialog_footer("commit", i18n::localize("explorer.properties.apply")));
  // Read before the dialog opens and takes the focus. The widget may be deleted in the meantime,
  // hence the QPointer.
  QPointer<QWidget> had = QApplication::focusWidget();
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  // This strong reference keeps the view alive for the weak ones in the widgets' callbacks. An
  // empty result from `apply()` skips `commit`.
  dialog->on_confirm([view, commit = std::move(commit)] {
    if (auto change = view->form.apply(); change && commit) commit(std::move(*change));
    return true;
  });
  dialog->open();
  return dialog;
}

}  // namespace korvane::explorer::qt

/*
 * Builds the dialog in which a folder is typed, browsed for or picked from bookmarks, then sent as
 * a GoTo command. The text field is the single source of truth: the chosen bookmark is whichever
 * one equals the resolved text, and a click in the list only writes its path into the field. Each
 * edit of the field refreshes the list and its buttons. Bookmark changes go out as commands, after
 * which the bookmarks are read again, so the code relies on a command being finished when the send
 * function returns.
 */
#include "explorer/qt/open_directory_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/unicode.h"
#include "explorer/pane_paths.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "shared/file_chooser.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// Delete and Backspace remove the chosen bookmark.
class BookmarkList : public QListWidget {
 public:
  using QListWidget::QListWidget;
  std::function<void()> on_remove;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool remove = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // With a modifier held, the key goes on to the list's own handling.
    if (remove && event->modifiers() == Qt::NoModifier && on_remove) {
      on_remove();
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
};

// The state that the dialog's handlers share. The widgets belong to the dialog's widget tree, not
// to this struct. The list and its four buttons stay null when the context has no bookmark source.
struct Form {
  OpenDirectoryContext context;
  shared::TextInput* input = nullptr;
  BookmarkList* list = nullptr;
  shared::Button* add = nullptr;
  shared::Button* remove = nullptr;
  shared::Button* up = nullptr;
  shared::Button* down = nullptr;
  // True while refresh() changes the list, so that the list's selection signal is not taken for a
  // user's click.
  bool filling = false;

  bool remote() const { return context.side == app::PaneSide::Remote; }

  // The typed folder as a path of the side; empty for nothing but white space.
  std::string entered_path() const {
    const QByteArray bytes = input->text().toUtf8();
    const std::string_view typed = base::trim_unicode_white(std::string_view(bytes.data(), std::size_t(bytes.size())));
    if (typed.empty()) return {};
    return resolve_pane_path(typed, context.current, context.home, remote());
  }

  std::vector<std::string> bookmarks() const {
    return context.bookmarks ? context.bookmarks() : std::vector<std::string>{};
  }

  // Finds the bookmark by the resolved path, not by the list's current row, so typing a bookmark's
  // path selects it too. The comparison is exact, and the first of two equal entries wins.
  std::optional<std::size_t> selected(const std::vector<std::string>& all) const {
    const std::string path = entered_path();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == path) return i;
    return std::nullopt;
  }

  app::ExplorerCommand command(K kind, std::optional<std::string> path) const {
    app::ExplorerCommand c;
    c.kind = kind;
    c.side = context.side;
    c.path = std::move(path);
    return c;
  }

  // The list and its buttons follow the store and the typed path.
  void refresh() {
    // Without a bookmark source there is no list and there are no buttons to update.
    if (!list) return;
    const auto all = bookmarks();
    const auto chosen = selected(all);
    // Filling the list and setting its row both change the current item. Unguarded, the signal's
    // handler would overwrite what the user is typing with a bookmark's path.
    filling = true;
    // Rebuilt only when the bookmarks changed: a click that picks one must find its item
    // still there for the double click that follows.
    if (!shows(all)) fill(all);
    // Row -1 clears the selection when the typed path is not a bookmark.
    list->setCurrentRow(chosen ? int(*chosen) : -1);
    filling = false;
    const std::string path = entered_path();
    add->setEnabled(!path.empty() && !chosen);
    remove->setEnabled(chosen.has_value());
    // Of three bookmarks, the first (0) cannot go up, and the last cannot go down, since 2 + 1 is
    // not below 3.
    up->setEnabled(chosen && *chosen > 0);
    down->setEnabled(chosen && *chosen + 1 < all.size());
  }

  // An empty store never counts as shown: a fresh list also has zero items, and a match would keep
  // the "none" line from being added.
  bool shows(const std::vector<std::string>& all) const {
    if (all.empty() || list->count() != int(all.size())) return false;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString().toStdString() != all[std::size_t(i)]) return false;
    return true;
  }

  void fill(const std::vector<std::string>& all) {
    list->clear();
    for (const auto& path : all) {
      auto* item = new QListWidgetItem(shared::kit_icon("icons/bookmark.svg", "muted.foreground"),
                                       QString::fromStdString(path), list);
      item->setData(Qt::UserRole, QString::fromStdString(path));
    }
    if (all.empty()) {
      auto* none = new QListWidgetItem(i18n::localize("explorer.bookmarks.none"), list);
      // Without flags the line cannot be selected, and the click handlers skip it because it is
      // not enabled.
      none->setFlags(Qt::NoItemFlags);
    }
  }

  // The chosen bookmark goes; the one that took its place (else the one above) is chosen next.
  void remove_chosen() {
    const auto all = bookmarks();
    const auto chosen = selected(all);
    if (!chosen) return;
    context.send(command(K::RemoveBookmark, all[*chosen]));
    // Read again after the command, so the index applies to the shortened list. Removing the last
    // of three (index 2) leaves two, and min(2, 1) picks the new last one. When none are left the
    // field keeps the removed path, which can then be added back.
    const auto left = bookmarks();
    if (!left.empty()) input->setText(QString::fromStdString(left[std::min(*chosen, left.size() - 1)]));
    refresh();
  }

  void move(int step) {
    const auto all = bookmarks();
    const auto chosen = selected(all);
    if (!chosen) return;
    // Signed, so that a step up from row 0 gives -1 and is refused instead of wrapping to a huge
    // index.
    const long to = long(*chosen) + step;
    if (to < 0 || to >= long(all.size())) return;
    auto c = command(K::MoveBookmark, all[*chosen]);
    // The index is the place the bookmark should end up in. The field's text does not change, so
    // refresh() finds the same path in its new row.
    c.index = std::uint64_t(to);
    context.send(std::move(c));
    refresh();
  }
};

}  // namespace

shared::Dialog* open_directory_dialog(QWidget* parent, OpenDirectoryContext context) {
  // Refuses to open over another modal dialog, or when there is nowhere to send the commands.
  if (QApplication::activeModalWidget() || !context.send) return nullptr;
  auto* dialog = new shared::Dialog("open-directory-dialog", i18n::localize("explorer.open_directory.title"), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The confirm handler keeps the lasting reference to the form. The other handlers hold weak ones
  // and do nothing once it is gone.
  auto form = std::make_shared<Form>();
  form->context = std::move(context);
  Form& f = *form;

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  auto* label = shared::plain_label(i18n::localize("explorer.open_directory.folder"), content);
  shared::set_text_size(label, "small");
  column->addWidget(label);
  auto* row = new QHBoxLayout;
  f.input = new shared::TextInput("open-directory-path", {}, content);
  f.input->setText(QString::fromStdString(f.context.current));
  f.input->selectAll();
  f.input->setMinimumWidth(shared::kit_style().px(24));
  label->setBuddy(f.input);
  row->addWidget(f.input, 1);
  // The chooser picks from this computer's folders, so a remote pane gets no browse button.
  if (!f.remote()) {
    auto* browse = new shared::Button("open-directory-browse", i18n::localize("explorer.browse"),
                                      shared::ButtonVariant::Outline, content);
    browse->on_click([weak = std::weak_ptr<Form>(form), dialog] {
      auto shared = weak.lock();
      if (!shared) return;
      const QString chosen = shared::choose_existing_directory(dialog, i18n::localize("explorer.open_directory.choose"),
                                                               QString::fromStdString(shared->context.current));
      // An empty answer leaves the typed text as it was.
      if (!chosen.isEmpty()) shared->input->setText(chosen);
    });
    row->addWidget(browse);
  }
  column->addLayout(row);

  if (f.context.bookmarks) {
    auto* caption = shared::plain_label(i18n::localize("explorer.open_directory.bookmarks"), content);
    shared::set_text_size(caption, "small");
    column->addWidget(caption);
    auto* body = new QHBoxLayout;
    f.list = new BookmarkList(content);
    ui::set_element_id(f.list, "bookmark-list");
    f.list->setMinimumHeight(shared::kit_style().px(10));
    body->addWidget(f.list, 1);
    auto* buttons = new QVBoxLayout;
    // Stacks the buttons from top to bottom in the order of the calls below.
    const auto button = [&](const char* id, const char* key) {
      auto* b = new shared::Button(id, i18n::localize(key), shared::ButtonVariant::Outline, content);
      buttons->addWidget(b);
      return b;
    };
    f.add = button("bookmark-add", "explorer.open_directory.add");
    f.remove = button("bookmark-remove", "explorer.open_directory.remove");
    f.up = button("bookmark-up", "explorer.open_directory.up");
    f.down = button("bookmark-down", "explorer.open_directory.down");
    buttons->addStretch(1);
    body->addLayout(buttons);
    column->addLayout(body);
    const std::weak_ptr<Form> weak(form);
    // Choosing a bookmark puts its path in the field.
    QObject::connect(f.list, &QListWidget::currentItemChanged, f.list, [weak](QListWidgetItem* item) {
      auto shared = weak.lock();
      // Skips changes made by refresh(), a cleared selection and the "none" line.
      if (!shared || shared->filling || !item || !(item->flags() & Qt::ItemIsEnabled)) return;
      shared->input->setText(item->data(Qt::UserRole).toString());
    });
    f.add->on_click([weak] {
      auto shared = weak.lock();
      if (!shared) return;
      // Stores the resolved path, not the raw text, so that a later comparison with the entered
      // path matches.
      if (auto path = shared->entered_path(); !path.empty())
        shared->context.send(shared->command(K::AddBookmark, path));
      shared->refresh();
    });
    f.remove->on_click([weak] {
      if (auto shared = weak.lock()) shared->remove_chosen();
    });
    f.list->on_remove = [weak] {
      if (auto shared = weak.lock()) shared->remove_chosen();
    };
    // A double click opens the bookmark's folder.
    QObject::connect(f.list, &QListWidget::itemDoubleClicked, dialog, [weak, dialog](QListWidgetItem* item) {
      auto shared = weak.lock();
      if (!shared || !item || !(item->flags() & Qt::ItemIsEnabled)) return;
      // The field is set first because the confirm handler reads the folder from it, not from the
      // list.
      shared->input->setText(item->data(Qt::UserRole).toString());
      dialog->confirm();
    });
    f.up->on_click([weak] {
      if (auto shared = weak.lock()) shared->move(-1);
    });
    f.down->on_click([weak] {
      if (auto shared = weak.lock()) shared->move(1);
    });
    f.input->on_change([weak](const QString&) {
      if (auto shared = weak.lock()) shared->refresh();
    });
  }
  // Runs once all the widgets exist, so the dialog opens with the current folder's bookmark
  // selected if it has one.
  f.refresh();

  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("open-directory-confirm", i18n::localize("explorer.open_directory.open")));
  // Taken before the dialog moves the focus. The pointer becomes null if that widget is destroyed
  // meanwhile, and then no focus is restored.
  QPointer<QWidget> had = QApplication::focusWidget();
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  dialog->on_confirm([form, dialog] {
    const std::string path = form->entered_path();
    // White space alone counts as empty: the error is tied to the field, the focus returns there,
    // and no command is sent.
    if (path.empty()) {
      shared::push_notification(
          dialog->parentWidget(),
          shared::form_error_notification(i18n::localize("explorer.open_directory.missing"), form->input));
      form->input->setFocus(Qt::OtherFocusReason);
      return false;
    }
    form->context.send(form->command(K::GoTo, path));
    return true;
  });
  dialog->open();
  f.input->setFocus(Qt::OtherFocusReason);
  return dialog;
}

}  // namespace korvane::explorer::qt

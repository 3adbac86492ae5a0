// The pane's pop-up menus, built afresh at each opening from the pane as it is then:
// the rows', the empty list's, the size column's and the path bar's. Their entries only
// send commands; the explorer or the window carries them out.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <tuple>

#include "app/actions/action_binding.h"
#include "explorer/file_location.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfers.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// The menu frees itself when it closes, so each opening builds a new one and no caller may use the
// pointer once popup() has let the user close it.
shared::Menu* new_menu(const char* id, QWidget* parent) {
  auto* menu = new shared::Menu(id, parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

QAction* with_icon(QAction* action, const char* icon) {
  action->setIcon(shared::kit_icon(icon));
  return action;
}

// A submenu is handed the outer menu as its parent and does not delete itself on close, since it
// can open several times while the outer menu stays up. The id goes to the action in the outer
// menu and the submenu gets it with a suffix: "go-menu" and "go-menu-items".
shared::Menu* add_submenu(shared::Menu& menu, const char* id, const char* key) {
  auto* sub = new shared::Menu(std::string(id) + "-items", &menu);
  sub->setTitle(i18n::localize(key));
  menu.addMenu(sub)->setObjectName(QString::fromLatin1(id));
  return sub;
}

// Asked while a menu is being built, so a later change of the clipboard does not alter the entry.
// A missing clipboard or missing data counts as no files.
bool clipboard_has_files() {
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  return data && !clipboard_file_paths(*data).empty();
}

}  // namespace

// Gates the entries that change or inspect files: the pane must be connected and have no other
// operation under way. Transfers go by actions_enabled_ instead.
bool FilePane::operations_allowed() const {
  return connection_ == ConnectionState::Connected && !operation_running_;
}

// Shared by the folder menu and the path menu. All but Refresh go into a submenu.
void FilePane::add_go_items(shared::Menu& menu) {
  // The click callback copies `kind`, because it runs after this function has returned.
  // command(kind) is also called only at the click, so it works from the pane as it is then.
  const auto item = [this](shared::Menu& m, const char* id, const char* key, const char* icon, K kind, bool on) {
    with_icon(m.add_item(
                  id, i18n::localize(key), [this, kind] { send(command(kind)); }, on),
              icon);
  };
  const bool ready = connection_ == ConnectionState::Connected;
  // Without a parent target there is nothing above, which turns off both Up and Root.
  const bool can_up = ready && parent_target().has_value();
  shared::Menu& go = *add_submenu(menu, "go-menu", "explorer.command.go");
  item(go, "up", "explorer.command.up", "icons/folder-up.svg", K::ParentFolder, can_up);
  item(go, "root", "explorer.command.root", "icons/folder-root.svg", K::RootFolder, can_up);
  // Home is off while the home folder is unknown, and when it is already the folder shown.
  item(go, "home", "explorer.command.home", "icons/house.svg", K::HomeFolder,
       ready && !home_.empty() && home_ != path_);
  go.add_separator_once();
  item(go, "back", "explorer.command.back", "icons/arrow-left.svg", K::Back, ready && history_.can_go_back());
  item(go, "forward", "explorer.command.forward", "icons/arrow-right.svg", K::Forward,
       ready && history_.can_go_forward());
  // Refresh stays enabled in every connection state, unlike the entries above.
  item(menu, "refresh", "explorer.command.refresh", "icons/refresh-cw.svg", K::Refresh, true);
}

void FilePane::add_bookmark_item(shared::Menu& menu) {
  if (no_transfers_) return;  // a pane without bookmarks
  // folder_bookmarked is an optional callback. Without it the folder counts as not bookmarked and
  // the entry stays enabled, provided there is a path.
  const bool marked = folder_bookmarked && folder_bookmarked();
  with_icon(menu.add_item(
                "add-bookmark", i18n::localize("explorer.command.add_bookmark"),
                [this] { send(command(K::AddBookmark)); }, !path_.empty() && !marked),
            "icons/bookmark.svg");
}

// Both entries send the same command kind and differ only in the `entry` they fill in before
// sending.
void FilePane::add_new_items(shared::Menu& menu) {
  for (auto [id, key, icon, kind] :
       {std::tuple{"new-folder", "explorer.command.new_folder", "icons/folder-plus.svg", app::NewEntryKind::Folder},
        std::tuple{"new-file", "explorer.command.new_file", "icons/file-plus.svg", app::NewEntryKind::File}}) {
    with_icon(menu.add_item(
                  id, i18n::localize(key),
                  [this, kind] {
                    auto cmd = command(K::New);
                    cmd.entry = kind;
                    send(cmd);
                  },
                  operations_allowed()),
              icon);
  }
}

// popup() returns at once, so the menu has to be on the heap and filled beforehand.
void FilePane::show_row_menu(const QPoint& global, bool on_row) {
  auto* menu = new_menu(on_row ? "file-menu" : "folder-menu", this);
  if (on_row)
    fill_file_menu(*menu);
  else
    fill_folder_menu(*menu);
  menu->popup(global);
}

void FilePane::fill_folder_menu(shared::Menu& menu) {
  add_go_items(menu);
  // The tick shows the state at opening. The click dispatches an app action carrying this pane's
  // side, where most entries here send a pane command.
  menu.add_check_item("show-hidden", i18n::localize("explorer.command.show_hidden_files"), hidden_shown(), [this] {
    ui::dispatch_action(this, app::action_value(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{side_}));
  });
  // Found files are always the host's: only its pane with a path chooser offers the search.
  if (remote() && !embedded_ && features_.find)
    with_icon(menu.add_item("find-files", i18n::localize("explorer.command.find_files"),
                            [this] { send(command(K::FindFiles)); }),
              "icons/search.svg");
  menu.add_separator_once();
  // Paste exists on the remote side alone. It is listed but disabled while actions are off or the
  // clipboard holds no files.
  if (remote() && transfers_shown()) {
    with_icon(menu.add_item(
                  "paste", i18n::localize("explorer.command.paste"), [this] { send(command(K::Paste)); },
                  actions_enabled_ && clipboard_has_files()),
              "icons/clipboard-paste.svg");
    menu.add_separator_once();
  }
  add_bookmark_item(menu);
  // With no_transfers_ set the bookmark call adds nothing, so this separator call can come right
  // after an earlier one.
  menu.add_separator_once();
  add_new_items(*add_submenu(menu, "new-menu", "explorer.command.new"));
}

void FilePane::fill_file_menu(shared::Menu& menu) {
  const auto selected = selected_count();
  // The outer lambda may capture by reference because it is used only during this call. The inner
  // one outlives it and must keep copying `kind`.
  const auto item = [&](const char* id, const char* key, const char* icon, K kind, bool enabled) {
    with_icon(menu.add_item(
                  id, i18n::localize(key), [this, kind] { send(command(kind)); }, enabled),
              icon);
  };
  const std::optional<FileEntry> cursor = cursor_entry();
  // Cursor and selection are separate: with the cursor on a.txt and only b.txt selected this is
  // false, and the entries for opening a file are left out.
  const bool single_file =
      selected == 1 && cursor && !cursor->folder_like() && selection_.selected.contains(cursor->name);
  if (single_file && features_.open_files) {
    // A link is judged by its target's name, so a link called "latest" to chart.svg is treated as
    // an SVG.
    const auto preview =
        preview_purpose(cursor->link_target ? location_name({remote(), *cursor->link_target}) : cursor->name);
    const bool svg = preview && preview->kind == OpenPurpose::Kind::Image && preview->format == ImageFormat::Svg;
    // Pictures have no text to edit; SVG and Markdown are text as well as pictures.
    if (!preview || preview->kind == OpenPurpose::Kind::Markdown || svg)
      item("edit", "explorer.command.edit", "icons/file-pen-line.svg", K::Edit, true);
    if (!embedded_ && external_editor_set_)
      item("edit-externally", "explorer.command.edit_externally", "icons/external-link.svg", K::EditExternally, true);
    // A file without a preview purpose thus gets Edit alone, Markdown and SVG get both, and other
    // previews get this entry alone.
    if (preview) item("preview", "explorer.command.preview", "icons/eye.svg", K::Preview, true);
    if (!embedded_)
      item("open-with-default", "explorer.command.open_with_default", "icons/app-window.svg", K::OpenWithDefaultApp,
           true);
    menu.add_separator_once();
  }
  // transfers_shown() decides whether the entry exists, actions_enabled_ whether it can be
  // clicked.
  if (transfers_shown())
    item("transfer", remote() ? "explorer.command.download" : "explorer.command.upload",
         remote() ? "icons/download.svg" : "icons/upload.svg", K::Transfer, actions_enabled_ && selected > 0);
  item("copy-path", "explorer.command.copy_path", "icons/copy.svg", K::CopySelectedPaths, selected > 0);
  menu.add_separator_once();
  // Read once, so the three entries below agree. With three files selected Delete and Properties
  // are on and Rename is off, as it needs exactly one.
  const bool operations = operations_allowed();
  item("delete", "common.delete", "icons/trash.svg", K::Delete, operations && selected > 0);
  item("rename", "explorer.command.rename", "icons/square-pen.svg", K::Rename, operations && selected == 1);
  menu.add_separator_once();
  item("properties", "explorer.command.properties", "icons/info.svg", K::Properties, operations && selected > 0);
}

// Only the size column has a menu: the forms its sizes take, app-wide.
void FilePane::show_header_menu(const QPoint& global, int logical_column) {
  // The bounds check must come before the cast below, which would turn -1 into a huge index.
  if (logical_column < 0 || logical_column >= listing_->columnCount()) return;
  if (listing_->columns()[static_cast<std::size_t>(logical_column)].key != "size") return;
  auto* menu = new_menu("size-menu", this);
  menu->add_heading(i18n::localize("explorer.command.size_format"));
  const FileSizeFormat current = listing_->size_format();
  for (auto [id, key, format] :
       {std::tuple{"size-format-bytes", "explorer.size_format.bytes", app::FileSizeFormat::Bytes},
        std::tuple{"size-format-kilobytes", "explorer.size_format.kilobytes", app::FileSizeFormat::Kilobytes},
        std::tuple{"size-format-short", "explorer.size_format.short", app::FileSizeFormat::Short}}) {
    // The listing's format and the app's are different enum types, compared here by their numbers.
    // Their enumerators must keep matching values, or the tick lands on the wrong entry.
    menu->add_check_item(id, i18n::localize(key), std::uint8_t(current) == std::uint8_t(format), [this, format] {
      ui::dispatch_action(this, app::action_value(app::ActionId::SetFileSizeFormat, app::SizeFormatChoice{format}));
    });
  }
  menu->popup(global);
}

void FilePane::show_path_menu(const QPoint& global) {
  // No menu opens while connecting. When not connected for another reason it does open, with the
  // Go entries off.
  if (connection_ == ConnectionState::Connecting) return;
  auto* menu = new_menu("path-menu", this);
  add_go_items(*menu);
  menu->add_separator_once();
  add_bookmark_item(*menu);
  with_icon(menu->add_item("copy-folder-path", i18n::localize("explorer.command.copy_path"),
                           [this] { send(command(K::CopyFolderPath)); }),
            "icons/copy.svg");
  menu->add_separator_once();
  with_icon(menu->add_item("open-directory", i18n::localize("explorer.command.open_directory"),
                           [this] { send(command(K::OpenFolderOrBookmark)); }),
            "icons/folder-open.svg");
  menu->popup(global);
}

}  // namespace korvane::explorer::qt

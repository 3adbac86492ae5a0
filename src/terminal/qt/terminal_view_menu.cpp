// The context menu: each item dispatches the action its key binding would.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <string>
#include <string_view>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::terminal {
namespace {

using app::ActionId;

ui::ActionValue action(ActionId id) {
  return ui::ActionValue(app::make_action(id));
}

}  // namespace

// The mouse press handler passes the click setting of the right or middle button and a global
// position, which popup() needs. Nothing returns before the focus moves; Paste takes the focus and
// pastes without a menu; any other setting opens the menu.
void TerminalView::show_terminal_menu(settings::ClickAction click, QPoint position) {
  if (click == settings::ClickAction::Nothing) return;
  setFocus();
  if (click == settings::ClickAction::Paste) return paste_clipboard();
  auto selected = engine_->selected_text();
  const bool running = engine_->lifecycle().state == LifecycleState::Running;
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  // An image alone is enough, but text must not be empty: a clipboard holding "" and no image
  // leaves Paste disabled, as does a session that is not running.
  const bool can_paste = running && clip && ((clip->hasText() && !clip->text().isEmpty()) || clip->hasImage());
  // Deletion waits for the event loop, so an earlier menu still on the call stack is not destroyed
  // under its own handler.
  if (menu_) menu_->deleteLater();
  auto* menu = new shared::Menu("terminal-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Every entry carries its icon, as the host's and the session's entries between them do.
  auto item = [this, menu](std::string_view id, const char* key, const char* icon, ActionId act, bool enabled,
                           std::string_view tone = {}) {
    // The entry may fire after the view is gone; the guarded pointer is null by then and nothing
    // is dispatched.
    QPointer<TerminalView> self(this);
    QAction* entry = menu->add_item(
        id, i18n::localize(key),
        [self, act] {
          if (self) ui::dispatch_action(self, action(act));
        },
        enabled);
    // Without a tone the icon takes "foreground"; with "danger" it takes "danger.background".
    entry->setIcon(shared::kit_icon(icon, tone.empty() ? "foreground" : std::string(tone) + ".background"));
    if (!tone.empty()) shared::Menu::set_entry_tone(entry, tone);
  };
  item("terminal-menu-copy", "terminal.menu.copy", "icons/copy.svg", ActionId::CopyTerminal,
       selected && !selected->empty());
  if (options_.host_menu_section) options_.host_menu_section(*menu);
  item("terminal-menu-paste", "terminal.menu.paste", "icons/clipboard-paste.svg", ActionId::PasteTerminal, can_paste);
  item("terminal-menu-select-all", "terminal.menu.select_all", "icons/square-dashed-text.svg",
       ActionId::SelectAllTerminal, true);
  menu->add_separator_once();
  item("terminal-menu-find", "terminal.menu.find", "icons/search.svg", ActionId::FindInTerminal, true);
  item("terminal-menu-clear", "terminal.menu.clear", "icons/eraser.svg", ActionId::ClearTerminal,
       engine_->shows_main_screen());
  // A recording path means one is under way, so the menu holds either the stop entry or the start
  // entry, not both.
  if (engine_->recording_path())
    item("terminal-menu-stop-recording", "terminal.menu.stop_recording", "icons/circle-stop.svg",
         ActionId::StopRecordingTerminal, true, "danger");
  else
    item("terminal-menu-record", "terminal.menu.record", "icons/circle-dot.svg", ActionId::RecordTerminal, true);
  // Whether the callback is set decides if the entry exists; its result, read as the menu opens,
  // decides the check mark.
  if (options_.compose_shown) {
    QPointer<TerminalView> self(this);
    menu->add_check_item("terminal-menu-compose", i18n::localize("terminal.menu.compose"), options_.compose_shown(),
                         [self] {
                           if (self) ui::dispatch_action(self, action(ActionId::ToggleComposePane));
                         });
  }
  if (options_.session_menu_section) {
    menu->add_separator_once();
    options_.session_menu_section(*menu, engine_->lifecycle());
  }
  menu_ = menu;
  // popup() returns at once, so the menu outlives this call and frees itself on close.
  menu->popup(position);
}

}  // namespace korvane::terminal

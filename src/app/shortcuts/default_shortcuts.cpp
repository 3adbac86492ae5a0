/*
 * Holds the read-only table of default shortcuts and the lookups on it. A row ties an id to its
 * contexts, its keystrokes and a function that builds the action for a press. install_key_bindings
 * walks the table through default_shortcuts(), binding the window-wide rows before those with
 * contexts, while find_shortcut() picks one row by its id. The table does not change at run time,
 * so the span and the row pointers handed out stay valid while the program runs.
 */
#include "app/shortcuts/default_shortcuts.h"

#include <array>

namespace korvane::app::shortcuts {

using settings::SidebarTool;
namespace {

// Rows keep spans over these arrays, not copies, so the arrays need static storage. An empty list
// means the whole window, and install_key_bindings splits the rows into its two passes by that
// emptiness.
constexpr std::array<std::string_view, 0> kEverywhere{};
constexpr std::array<std::string_view, 1> kTerminal{"Terminal"};
constexpr std::array<std::string_view, 2> kTerminalAndFind{"Terminal", "TerminalFind"};
constexpr std::array<std::string_view, 1> kFileEditor{"FileEditor"};

// The build column is a bare function pointer, which cannot capture an action id. The id is
// therefore a template argument, and the digit is dropped because these actions carry no payload.
template <ActionId id>
Action plain(std::uint8_t) {
  return make_action(id);
}

// Takes the digit as the tab position without a range check. With the default alt-1, a press of
// alt-3 arrives here as 3 and gives SwitchToTab with position 3.
Action switch_to_tab(std::uint8_t digit) {
  return make_action(ActionId::SwitchToTab, TabPosition{digit});
}
// ToggleTool must be told which tool it concerns, so plain<> would not do here.
Action toggle_files(std::uint8_t) {
  return make_action(ActionId::ToggleTool, ToolChoice{SidebarTool::Files});
}
Action editor_save(std::uint8_t) {
  return make_action(ActionId::EditorShortcut, EditorCommandChoice{EditorCommand::Save});
}

using G = ShortcutGroup;
using A = ActionId;

// A row too many fails to compile, but a row too few leaves a blank one at the end with a null
// build pointer, so change 37 together with the rows. The ids are the keys of user overrides, and
// install.cpp looks up "show-hide-app" without a null check. Two rows may share a keystroke when
// their contexts differ: ctrl-= is zoom-in in the window and terminal-zoom-in in a terminal.
const std::array<DefaultShortcut, 37> kShortcuts{{
    {"new-host", "app.shortcut.new_host", kEverywhere, "cmd-n", "ctrl-shift-n", plain<A::NewHost>, G::General},
    {"new-group", "app.shortcut.new_group", kEverywhere, "cmd-shift-n", "ctrl-shift-g", plain<A::NewGroup>, G::General},
    {"open-settings", "app.shortcut.open_settings", kEverywhere, "cmd-,", "ctrl-,", plain<A::OpenSettings>, G::General},
    {"toggle-sidebar", "app.shortcut.toggle_sidebar", kEverywhere, "cmd-b", "ctrl-shift-b", plain<A::ToggleHostPanel>,
     G::General},
    {"toggle-tool-sidebar", "app.shortcut.toggle_tool_sidebar", kEverywhere, "cmd-alt-b", "ctrl-alt-b",
     plain<A::ToggleToolSidebar>, G::General},
    {"toggle-files", "app.shortcut.toggle_files", kEverywhere, "cmd-alt-f", "ctrl-alt-f", toggle_files, G::General},
    {"toggle-compose-pane", "app.shortcut.toggle_compose_pane", kEverywhere, "cmd-shift-e", "ctrl-shift-e",
     plain<A::ToggleComposePane>, G::General},
    {"maximize-window", "app.shortcut.maximize_window", kEverywhere, "ctrl-cmd-up", "", plain<A::MaximizeWindow>,
     G::General},
    {"restore-window", "app.shortcut.restore_window", kEverywhere, "ctrl-cmd-down", "", plain<A::RestoreWindow>,
     G::General},
    {"show-hide-app", "app.shortcut.show_hide_app", kEverywhere, "", "", plain<A::ShowOrHideApp>, G::General, false,
     true},
    {"quick-connect", "app.shortcut.quick_connect", kEverywhere, "cmd-p", "ctrl-shift-p", plain<A::QuickConnect>,
     G::General},
    {"zoom-in", "app.shortcut.zoom_in", kEverywhere, "cmd-=", "ctrl-=", plain<A::ZoomIn>, G::General},
    {"zoom-out", "app.shortcut.zoom_out", kEverywhere, "cmd--", "ctrl--", plain<A::ZoomOut>, G::General},
    {"zoom-reset", "app.shortcut.zoom_reset", kEverywhere, "cmd-0", "ctrl-0", plain<A::ZoomReset>, G::General},
    {"quit", "app.shortcut.quit", kEverywhere, "cmd-q", "ctrl-shift-q", plain<A::Quit>, G::General},
    {"new-local-terminal", "app.shortcut.new_local_terminal", kEverywhere, "cmd-t", "ctrl-shift-t",
     plain<A::NewLocalTerminal>, G::Tabs},
    {"duplicate-terminal", "app.shortcut.duplicate_terminal", kEverywhere, "cmd-shift-d", "ctrl-shift-d",
     plain<A::DuplicateFrontTerminal>, G::Tabs},
    {"open-sftp", "app.shortcut.open_sftp", kEverywhere, "cmd-shift-s", "ctrl-shift-s", plain<A::OpenFrontTerminalSftp>,
     G::Tabs},
    {"reconnect-terminal", "app.shortcut.reconnect_terminal", kEverywhere, "cmd-shift-r", "ctrl-shift-r",
     plain<A::ReconnectFrontTerminal>, G::Tabs},
    {"sync-browsing", "app.shortcut.sync_browsing", kEverywhere, "", "", plain<A::ToggleFrontSyncBrowsing>, G::Tabs},
    {"close-tab", "app.shortcut.close_tab", kEverywhere, "cmd-w", "ctrl-shift-w", plain<A::CloseActiveTab>, G::Tabs},
    {"next-tab", "app.shortcut.next_tab", kEverywhere, "cmd-}", "ctrl-tab", plain<A::NextTab>, G::Tabs},
    {"previous-tab", "app.shortcut.previous_tab", kEverywhere, "cmd-{", "ctrl-shift-tab", plain<A::PreviousTab>,
     G::Tabs},
    {"switch-to-tab", "app.shortcut.switch_to_tab", kEverywhere, "cmd-1", "alt-1", switch_to_tab, G::Tabs, true},
    {"terminal-copy", "app.shortcut.terminal_copy", kTerminal, "cmd-c", "ctrl-shift-c", plain<A::CopyTerminal>,
     G::Terminal},
    {"terminal-paste", "app.shortcut.terminal_paste", kTerminal, "cmd-v", "ctrl-shift-v", plain<A::PasteTerminal>,
     G::Terminal},
    {"terminal-select-all", "app.shortcut.terminal_select_all", kTerminal, "cmd-a", "ctrl-shift-a",
     plain<A::SelectAllTerminal>, G::Terminal},
    {"terminal-find", "app.shortcut.terminal_find", kTerminalAndFind, "cmd-f", "ctrl-shift-f", plain<A::FindInTerminal>,
     G::Terminal},
    {"terminal-find-next", "app.shortcut.terminal_find_next", kTerminalAndFind, "cmd-g", "f3",
     plain<A::FindNextInTerminal>, G::Terminal},
    {"terminal-find-previous", "app.shortcut.terminal_find_previous", kTerminalAndFind, "cmd-shift-g", "shift-f3",
     plain<A::FindPreviousInTerminal>, G::Terminal},
    {"terminal-clear", "app.shortcut.terminal_clear", kTerminal, "cmd-k", "ctrl-shift-k", plain<A::ClearTerminal>,
     G::Terminal},
    {"terminal-page-up", "app.shortcut.terminal_page_up", kTerminal, "shift-pageup", "shift-pageup",
     plain<A::ScrollTerminalPageUp>, G::Terminal},
    {"terminal-page-down", "app.shortcut.terminal_page_down", kTerminal, "shift-pagedown", "shift-pagedown",
     plain<A::ScrollTerminalPageDown>, G::Terminal},
    {"terminal-zoom-in", "app.shortcut.terminal_zoom_in", kTerminalAndFind, "cmd-=", "ctrl-=", plain<A::ZoomTerminalIn>,
     G::Terminal},
    {"terminal-zoom-out", "app.shortcut.terminal_zoom_out", kTerminalAndFind, "cmd--", "ctrl--",
     plain<A::ZoomTerminalOut>, G::Terminal},
    {"terminal-zoom-reset", "app.shortcut.terminal_zoom_reset", kTerminalAndFind, "cmd-0", "ctrl-0",
     plain<A::ZoomTerminalReset>, G::Terminal},
    {"editor-save", "app.shortcut.editor_save", kFileEditor, "cmd-s", "ctrl-s", editor_save, G::Editor},
}};

}  // namespace

std::span<const DefaultShortcut> default_shortcuts() {
  return kShortcuts;
}

// Compares ids exactly, case included, and gives null for an unknown one. The table owns the row
// returned.
const DefaultShortcut* find_shortcut(std::string_view id) {
  // By reference, since the address of a loop copy would dangle after the return.
  for (const auto& row : kShortcuts)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace korvane::app::shortcuts

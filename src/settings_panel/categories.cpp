/*
 * Ties each settings category's id, title key and icon to the function that builds its page, in
 * one constant table.
 */
#include "settings_panel/categories.h"

#include "settings_panel/pages.h"

namespace korvane::settings_panel {

// A row's position is its index, counted from zero: kAssistantCategory is 6 and must stay the
// place of "assistant". Adding, removing or moving a row before it means changing that constant,
// and the size of ten is written in the header as well.
const std::array<CategoryEntry, 10> SETTINGS_CATEGORIES = {{
    {"appearance", "settings.category.appearance", build_appearance_page, "icons/palette.svg"},
    {"terminal", "settings.category.terminal", build_terminal_page, "icons/terminal.svg"},
    {"sftp", "settings.category.sftp", build_sftp_page, "icons/folder-tree.svg"},
    {"highlight", "settings.category.highlight", build_highlight_page, "icons/highlighter.svg"},
    {"shortcuts", "settings.category.shortcuts", build_shortcuts_page, "icons/keyboard.svg"},
    {"external_cli", "settings.category.external_cli", build_external_cli_page, "icons/square-terminal.svg"},
    {"assistant", "settings.category.assistant", build_assistant_page, "icons/bot-message-square.svg"},
    {"sync", "settings.category.sync", build_sync_page, "icons/cloud-sync.svg"},
    {"application", "settings.category.application", build_general_page, "icons/app-window.svg"},
    {"about", "settings.category.about", build_about_page, "icons/info.svg"},
}};

}  // namespace korvane::settings_panel

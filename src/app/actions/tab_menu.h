#pragma once

// The closing entries every tab's context menu shares.

#include <QWidget>
#include <optional>

#include "app/actions/payloads.h"
#include "shared/tabs.h"

namespace korvane::shared {
class Menu;
}

namespace korvane::app {

// Appends the shared closing entries to a tab's context menu, in this order: close
// ("tab-menu-close", the close action of the tab's kind), close others, close to the left,
// close to the right and close all (each `korvane::CloseTabs`). Without a place only
// close and close all can be chosen. The actions are dispatched from `window`, which must
// lie on the path to their handlers (the tab's own panel does).
void build_tab_menu(shared::Menu& menu, const TabRef& tab, std::optional<shared::TabPlace> place, QWidget* window);

}  // namespace korvane::app

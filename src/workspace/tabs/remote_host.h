#pragma once

// The remote terminal tab's copy of its host: what its title, menus and typing go by, taken
// from the host's record when the tab opens and again at each reconnect.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"

#include "hosts/model/records.h"

namespace korvane::workspace {

terminal::RemoteHost remote_host_of(const hosts::Host& host);

}  // namespace korvane::workspace

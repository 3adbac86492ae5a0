#pragma once

namespace korvane::shared {

// True when the main window draws through a software renderer; views lighten their drawing
// then (a focused cursor does not blink). Decided once at start-up, false until then.
bool software_rendering();

// Start-up's one write. Software rendering also forces reduced motion: Qt's animated effects
// are switched off whatever the desktop prefers, and every window redraws without them.
void set_software_rendering(bool software);

}  // namespace korvane::shared

#pragma once

// A pane follows the app-wide values that applying the settings publishes: its side's
// hidden-files flag, the size format and the icon style. Until a value is published the
// pane keeps its own start (hidden files not shown, kilobytes, colour icons).

namespace korvane::settings {
struct AppContext;
}

namespace korvane::explorer::qt {

class FilePane;

// Applies the values now and on every change while the pane lives.
void follow_app_values(FilePane& pane, settings::AppContext& context);

}  // namespace korvane::explorer::qt

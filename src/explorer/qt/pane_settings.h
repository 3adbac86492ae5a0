#pragma once

// A pane follows the app-wide values that applying the settings publishes: its side's
// hidden-files flag, the size format and the icon style. Until a value is published the
// pane keeps its own start (hidden files not shown, kilobytes, colour icons).

#include "explorer/file_icons.h"
#include "explorer/formats.h"

namespace korvane::settings {
struct AppContext;
}

namespace korvane::explorer::qt {

class FilePane;

// Applies the values now and on every change while the pane lives.
void follow_app_values(FilePane& pane, settings::AppContext& context);

// The size format published now, for the views that read it as they draw (the transfer
// queue, the find results), so that every view writes a size as the listing does;
// kilobytes until one is published.
FileSizeFormat published_size_format(const settings::AppContext* context);
// The icon style published now, for the same views; colour until one is published.
FileIconStyle published_icon_style(const settings::AppContext* context);

}  // namespace korvane::explorer::qt

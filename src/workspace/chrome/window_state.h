#pragma once

#include <QRectF>
#include <QSize>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QScreen;
class QWidget;

namespace korvane::workspace {

// The saved place of the main window ("window.json"), in logical pixels.
struct WindowState {
  std::optional<std::string> display;  // the display's identity text, as a UUID
  float x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

// What the settings group "window" says about the saved place.
struct WindowFlags {
  bool remember_size = true;
  bool remember_position = true;
};

// One display as compute_window_options sees it.
struct DisplayInfo {
  std::optional<std::string> uuid;
  std::string platform_id;
  QRectF work_area;
};

struct WindowOptions {
  QRectF bounds;  // the normal bounds
  bool maximized = false;
  std::optional<std::string> display;  // the platform id of the matched display
  QSize minimum_size{960, 600};
  std::string app_id = "korvane";
};

inline constexpr float kDefaultWidth = 1280, kDefaultHeight = 800;

// None when the file is missing, unreadable or malformed (duplicate keys and trailing
// text included). Never fails.
std::optional<WindowState> load_window_state(const std::filesystem::path& path);
std::string window_state_json(const WindowState& state);
// Writes atomically through "window.json.tmp", creating the folder when missing.
std::expected<void, std::string> write_window_state(const WindowState& state, const std::filesystem::path& path);

// The window's size and place from the saved state, the flags and the displays in the
// platform's order (`primary_id` names the primary one).
WindowOptions compute_window_options(const std::optional<WindowState>& saved, WindowFlags flags, bool compact_mode,
                                     const std::vector<DisplayInfo>& displays, const std::string& primary_id);
// The same for the displays of the running application.
WindowOptions compute_window_options(const std::optional<WindowState>& saved, WindowFlags flags, bool compact_mode);

// The displays of the running application, and one display's identity text.
std::vector<DisplayInfo> current_displays();
std::string display_uuid(const QScreen& screen);

// False on a display server where windows cannot learn or choose their place.
bool reports_window_positions();

// The window's display, normal bounds and maximised state; none when its display is
// not known.
std::optional<WindowState> capture_window_state(const QWidget& window);
// Saves the place to `path`; a failure is one line on standard error.
void save_window_state(const QWidget& window, const std::filesystem::path& path);

}  // namespace korvane::workspace

/*
 * Keeps the main window's place between runs as a small JSON file and turns what was saved into
 * bounds for the next start. On the way out, capture_window_state reads the widget and
 * write_window_state stores the result. On the way in, load_window_state yields a whole state or
 * none, and compute_window_options fits it to the displays present. The two ways meet in
 * display_uuid: capture and current_displays both use it, so a saved display is found again only
 * while that text comes out the same.
 */
#include "workspace/chrome/window_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdio>

#include "app/startup/strict_json.h"
#include "base/atomic_file.h"
#include "base/digest.h"

namespace korvane::workspace {
namespace {

using startup::Json;

// Numbers only: a quoted "1" gives none, as a missing key does. The key is tested before it is
// indexed, because a const object cannot gain a missing one.
std::optional<float> read_number(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return object[key].get<float>();
}

// Object with named members, or the array form in the declared order.
const Json* member(const Json& value, const char* key, std::size_t index) {
  // A key that holds JSON null still gives a pointer, to the null value, so a caller can tell it
  // from an absent key.
  if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
  if (value.is_object() && value.contains(key)) return &value[key];
  return nullptr;
}

// All or nothing: one bad or missing part refuses the whole state, so no caller sees half-read
// bounds. Only the display may be absent or null; unknown extra keys in an object are ignored.
std::optional<WindowState> read_state(const Json& value) {
  if (!value.is_object() && !value.is_array()) return std::nullopt;
  if (value.is_array() && value.size() != 3) return std::nullopt;
  WindowState state;
  if (const Json* display = member(value, "display", 0); display && !display->is_null()) {
    if (!display->is_string()) return std::nullopt;
    state.display = display->get<std::string>();
  }
  const Json* bounds = member(value, "bounds", 1);
  const Json* maximized = member(value, "maximized", 2);
  if (!bounds || !maximized || !maximized->is_boolean()) return std::nullopt;
  const Json* origin = member(*bounds, "origin", 0);
  const Json* size = member(*bounds, "size", 1);
  if (!origin || !size) return std::nullopt;
  // The coordinates are read by name only; the array form ends at the origin and the size.
  auto x = read_number(*origin, "x"), y = read_number(*origin, "y");
  auto w = read_number(*size, "width"), h = read_number(*size, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  state.x = *x;
  state.y = *y;
  state.width = *w;
  state.height = *h;
  state.maximized = maximized->get<bool>();
  return state;
}

// The pointer leads into `displays`, so it is good only as long as the caller's vector. An empty
// `primary_id` that matches no display ends at the first one.
const DisplayInfo* fallback_display(const std::vector<DisplayInfo>& displays, const std::string& primary_id) {
  for (const auto& d : displays)
    if (d.platform_id == primary_id) return &d;
  return displays.empty() ? nullptr : &displays.front();
}

// One short side is enough: 1366 x 728 is wide enough for 1280 but lower than 800, so it counts as
// small.
bool small_work_area(const DisplayInfo& d) {
  return d.work_area.width() < kDefaultWidth || d.work_area.height() < kDefaultHeight;
}

// With start 0, extent 1920 and size 1280, a saved -500 is raised to 0 and a saved 1000 is lowered
// to 640. The size must already be at most the extent; otherwise the second step would push the
// origin below the start.
float clamp_origin(float saved, double start, double extent, float size) {
  float v = std::max(saved, static_cast<float>(start));
  return std::min(v, static_cast<float>(start + extent - size));
}

}  // namespace

std::optional<WindowState> load_window_state(const std::filesystem::path& path) {
  auto content = base::read_file(path);
  if (!content) return std::nullopt;
  auto parsed = startup::parse_json_strict(*content);
  if (!parsed) return std::nullopt;
  return read_state(*parsed);
}

std::string window_state_json(const WindowState& state) {
  // Numbers go through double so that whole values print as "1280.0".
  Json origin{{"x", static_cast<double>(state.x)}, {"y", static_cast<double>(state.y)}};
  Json size{{"width", static_cast<double>(state.width)}, {"height", static_cast<double>(state.height)}};
  Json out;
  // An unset display is written as null, which read_state takes just like an absent key.
  out["display"] = state.display ? Json(*state.display) : Json(nullptr);
  out["bounds"]["origin"] = std::move(origin);
  out["bounds"]["size"] = std::move(size);
  out["maximized"] = state.maximized;
  return out.dump(2);
}

std::expected<void, std::string> write_window_state(const WindowState& state, const std::filesystem::path& path) {
  // The folder comes first, because the temporary file needs it too.
  if (auto made = base::create_private_dirs(path.parent_path()); !made) return std::unexpected(made.error().message);
  auto tmp_suffix = std::string(".tmp");  // window.json -> window.json.tmp
  if (auto written = base::write_file_atomically(path, window_state_json(state), tmp_suffix, 0600); !written)
    return std::unexpected(written.error().message);
  return {};
}

WindowOptions compute_window_options(const std::optional<WindowState>& saved, WindowFlags flags, bool,
                                     const std::vector<DisplayInfo>& displays, const std::string& primary_id) {
  WindowOptions options;
  float width = kDefaultWidth, height = kDefaultHeight;
  const DisplayInfo* target = fallback_display(displays, primary_id);
  // Stays null unless the position is remembered and the saved display is present; the later steps
  // take it as leave to use the saved origin.
  const DisplayInfo* matched = nullptr;
  bool saved_size = false;
  if (saved && (flags.remember_size || flags.remember_position)) {
    if (flags.remember_position && saved->display) {
      for (const auto& d : displays) {
        if (d.uuid && *d.uuid == *saved->display) {
          matched = &d;
          break;
        }
      }
      if (matched) target = matched;
    }
    if (flags.remember_size) {
      width = saved->width;
      height = saved->height;
      saved_size = true;
    }
  }
  float x = 0, y = 0;
  if (target) {
    const QRectF& area = target->work_area;
    // The size is cut to the work area before the origin is worked out, since both clamping and
    // centring use the final size. A saved 2000 x 1200 becomes 1920 x 1040 on a work area of that
    // size.
    width = std::min(width, static_cast<float>(area.width()));
    height = std::min(height, static_cast<float>(area.height()));
    if (matched) {
      x = clamp_origin(saved->x, area.left(), area.width(), width);
      y = clamp_origin(saved->y, area.top(), area.height(), height);
    } else {
      // Centred on the work area: with left 0 and width 1920, a 1280 wide window starts at 960 -
      // 640 = 320.
      x = static_cast<float>(area.left() + area.width() * 0.5 - width * 0.5);
      y = static_cast<float>(area.top() + area.height() * 0.5 - height * 0.5);
    }
  }
  options.bounds = QRectF(x, y, width, height);
  // The saved maximised state counts only together with the saved size. Without it, the window
  // opens maximised just where the work area is smaller than the default size.
  options.maximized = saved_size ? saved->maximized : (target && small_work_area(*target));
  if (matched) options.display = matched->platform_id;
  return options;
}

WindowOptions compute_window_options(const std::optional<WindowState>& saved, WindowFlags flags, bool compact_mode) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return compute_window_options(saved, flags, compact_mode, current_displays(),
                                primary ? primary->name().toStdString() : std::string());
}

std::string display_uuid(const QScreen& screen) {
  // Displays here carry no UUID; one is derived from what identifies the monitor.
  const std::string identity =
      (screen.manufacturer() + '\n' + screen.model() + '\n' + screen.serialNumber() + '\n' + screen.name())
          .toStdString();
  // The dashes go in from the back, so that each insertion leaves the smaller offsets still to
  // come valid.
  std::string text = base::sha256_hex(identity, 16);
  // In the 8-4-4-4-12 form of a UUID.
  for (std::size_t at : {20, 16, 12, 8}) text.insert(at, 1, '-');
  return text;
}

std::vector<DisplayInfo> current_displays() {
  std::vector<DisplayInfo> displays;
  for (const QScreen* screen : QGuiApplication::screens())
    displays.push_back({display_uuid(*screen), screen->name().toStdString(), QRectF(screen->availableGeometry())});
  return displays;
}

bool reports_window_positions() {
  return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

std::optional<WindowState> capture_window_state(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return std::nullopt;
  // A maximised or full-screen window gives its normal geometry, so the next start has a size to
  // go back to instead of the whole screen.
  const QRect normal = window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
  WindowState state;
  // A display server that reports no window positions (Wayland) keeps the size and the
  // maximised state; with no display named, the next start centres the window.
  if (reports_window_positions()) state.display = display_uuid(*screen);
  state.x = static_cast<float>(normal.x());
  state.y = static_cast<float>(normal.y());
  state.width = static_cast<float>(normal.width());
  state.height = static_cast<float>(normal.height());
  // A full-screen window is saved as not maximised and opens at its normal bounds next time.
  state.maximized = window.isMaximized() && !window.isFullScreen();
  return state;
}

void save_window_state(const QWidget& window, const std::filesystem::path& path) {
  auto state = capture_window_state(window);
  // With no state to save, the file from an earlier run stays as it is.
  if (!state) return;
  if (auto written = write_window_state(*state, path); !written)
    std::fprintf(stderr, "korvane: cannot save the window's place: %s\n", written.error().c_str());
}

}  // namespace korvane::workspace

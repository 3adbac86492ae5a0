#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <string_view>

#include "app/startup/open_link.h"
#include "settings/store.h"
#include "workspace/chrome/window_state.h"

class QApplication;

namespace korvane::workspace {
class MainWindow;
}

namespace korvane::app_main {

// Loads the settings, picks the interface language and sets it; when the language is
// not "zh-CN" the settings are read once more, so that texts filled in while loading
// come out in the chosen language.
struct StartupLanguage {
  settings::LoadedSettings loaded;
  std::string language;
};
StartupLanguage load_settings_and_language(const std::function<settings::LoadedSettings()>& load,
                                           std::optional<std::string> system_language);

// The data folder joined with "window.json"; creates nothing.
std::filesystem::path window_state_path();

// "com.korvane.Korvane", or "com.korvane.Korvane.Portable" for a portable copy.
std::string_view application_identity();
void set_application_identity();
// The window icon, from the desktop's icon theme; set once the main window has drawn.
void set_application_icon();

// Owns the main window for the whole run; dropped by main after the run loop ends.
using MainWindowSlot = std::unique_ptr<workspace::MainWindow>;

// Connects to the session bus on a background task. The toolkit's accessibility bridge
// connects as the run loop starts and waits for the bus (one that has to be started first
// takes a process launch); begun beside the start-up's first step, it is ready by then.
void connect_session_bus_early();

// Lists the installed fonts on a background task: the first font the window's theme sets
// waits for fontconfig's set-up and the toolkit's list of families, which this begins while
// the settings are read.
void list_fonts_early();

// The start-up step once the application is ready: settings, language, identity, key
// bindings, the window's place, then the task that opens the main window.
void on_finish_launching(std::optional<startup::OpenLink> launch, MainWindowSlot& slot);

// After the run loop: a quit writes the window's place, also when the window was
// hidden; a window that closed on its own was saved by its close handler already.
void save_window_place_on_quit(const MainWindowSlot& slot);

// Creates and shows the main window around the application shell.
void open_main_window(const workspace::WindowOptions& options, settings::LoadedSettings loaded,
                      std::optional<startup::OpenLink> launch, MainWindowSlot& slot);

}  // namespace korvane::app_main

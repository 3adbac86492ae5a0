#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace korvane::app::tray {

// Saves the main window's place ("window.json") on every close request.
using WindowPlaceSaver = std::function<void(QWidget* window)>;

// Once, by the application shell, after it titles the window: the tray record with its
// quit hook, dropped with the window. No icon yet.
void install_tray(QWidget* window);

// Brings the tray in line with the close-to-tray setting and the interface language
// ("en", "ja" or "zh-CN"); nothing when both are as last applied.
void update_tray(bool close_to_tray, std::string_view locale);

// Right after install_tray: on each close request the saver runs, then the window
// hides into the tray (with the setting on) or asks the workspace's close guard.
void install_main_window_close_handler(QWidget* window, WindowPlaceSaver saver);

// True lets the window close.
bool on_main_window_should_close(QWidget* window);

// "app.tray.failed" with the error, an error toast in the window, pushed after the current update.
void notify_tray_failed(QWidget* window, const QString& error);

// The texts of the tray's own failures.
inline constexpr char kNoSystemTray[] = "The desktop offers no system tray";
inline constexpr char kTrayNotShown[] = "The desktop did not show the tray icon";
inline constexpr char kTrayWindowClosed[] = "The tray window was closed";

}  // namespace korvane::app::tray

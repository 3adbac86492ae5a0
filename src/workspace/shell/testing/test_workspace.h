#pragma once

// Test support: a workspace built as the program builds it, on a data folder of the
// test's own, in a window of its own; and the text a terminal shows.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_view.h"
#include "terminal/session_threads.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/startup/data_dir.h"
#include "settings/qt/settings_runtime.h"
#include "testsupport/scoped_env.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"

namespace korvane::workspace {

struct TestWorkspace {
  // The settings applied to the app-wide values, as the app shell does; first made, last gone.
  std::unique_ptr<settings::SettingsRuntime> runtime;
  QWidget window;
  Workspace* workspace = nullptr;
  const std::shared_ptr<settings::SettingsStore>& settings() const { return workspace->settings(); }
  // The workspace goes first, as when the program quits; then the tabs closed before, which
  // wait for an event loop that a test may never run again; then their sessions' threads,
  // which must not outlive the test (the program's exit tears down what they use).
  ~TestWorkspace() {
    delete workspace;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    terminal::wait_for_session_threads(std::chrono::seconds(10));
  }
};

// `settings` replaces "settings.json" when given; else a missing one gets a plain shell
// rather than the user's own, whose start-up files may be slow. With `apply_settings` the
// views follow the app-wide values (file panes, terminals) as in the program. With `placed`
// the workspace fills the window, as in the program, and the window system gives the window
// that size as it maps it, before the first frame: a window manager's frame taking its part
// of a window sized to the screen.
inline std::unique_ptr<TestWorkspace> build_test_workspace(const std::filesystem::path& data,
                                                           std::optional<std::string> settings = std::nullopt,
                                                           bool local_shell = false, QSize size = {900, 600},
                                                           bool apply_settings = false,
                                                           std::optional<QSize> placed = std::nullopt) {
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.string());
  std::filesystem::create_directories(data);
  if (settings)
    std::ofstream(data / "settings.json", std::ios::trunc) << *settings;
  else if (!std::filesystem::exists(data / "settings.json"))
    std::ofstream(data / "settings.json") << R"({"local_terminal": {"shell": "/bin/sh"}})";
  auto loaded = startup::load_startup_settings();
  auto built = std::make_unique<TestWorkspace>();
  if (apply_settings)
    built->runtime = std::make_unique<settings::SettingsRuntime>(loaded.store, settings::ApplyHooks{});
  built->window.resize(size);
  BuildInputs inputs{data,           loaded.store, built->runtime ? &built->runtime->context() : nullptr,
                     loaded.problem, {},           local_shell};
  built->workspace = build_workspace(std::move(inputs), program_wiring(), &built->window);
  built->workspace->resize(size);
  if (placed) {
    auto* fill = new QVBoxLayout(&built->window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(built->workspace);
  }
  built->window.show();
  if (placed) built->window.windowHandle()->resize(*placed);
  QApplication::processEvents();
  return built;
}

inline std::string screen_text(terminal::TerminalView& view) {
  auto content = view.engine().visible_content();
  std::string out;
  for (auto& cell : content.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

}  // namespace korvane::workspace

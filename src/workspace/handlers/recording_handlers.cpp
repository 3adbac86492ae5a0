// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "terminal/qt/terminal_view.h"
#include "workspace/handlers/recording_handlers.h"

#include <QPointer>
#include <QStandardPaths>

#include "app/startup/data_dir.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "terminal/recorder.h"
#include "ui/await_for.h"
#include "workspace/shell/workspace.h"
#include "shared/file_chooser.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;

void notify(Workspace& w, shared::NotificationKind kind, const QString& text) {
  shared::Notification n;
  n.kind = kind;
  n.message = text;
  shared::push_notification(w.window(), n);
}

// The workspace's own chooser, when one is set, replaces the dialog entirely, and its answer is
// handed back as it is, including no answer.
std::optional<fs::path> ask_for_file(Workspace& w, const fs::path& suggested) {
  if (w.choose_recording_file) return w.choose_recording_file(suggested);
  const QString chosen = shared::choose_save_file(w.window(), i18n::localize("workspace.recording.choose_file"),
                                                  QString::fromStdString(suggested.string()));
  // An empty name from the dialog means nothing was chosen. It becomes nullopt, so the caller has
  // one test for both routes.
  if (chosen.isEmpty()) return std::nullopt;
  return fs::path(chosen.toStdString());
}

}  // namespace

// The recorder's outcome comes by one posted wake-up when it has closed the file; nothing
// looks for it before.
void await_recording_outcome(Workspace& w, QPointer<terminal::TerminalView> view, std::uint64_t id, std::string path,
                             terminal::RecordingResult result) {
  // The callback runs later, when the workspace may already be destroyed, so it holds guarded
  // pointers and checks each before use.
  QPointer<Workspace> workspace(&w);
  ui::await_for<terminal::RecordingOutcome>(
      &w, std::move(result),
      [workspace, view, id, path = std::move(path)](std::optional<terminal::RecordingOutcome> outcome) {
        if (!workspace) return;
        // Two layers are tested here: no outcome at all means the recorder ended silently, and an
        // outcome that holds a value carries the writer's error. Only an outcome that is present
        // but empty, meaning no error, goes on to the saved message.
        if (!outcome || *outcome) {
          // A recorder that ended without a word did not finish the file either.
          const std::string error = outcome ? **outcome : std::string(kRecordingInterrupted);
          notify(*workspace, shared::NotificationKind::Error,
                 i18n::localize("workspace.recording.stopped", {{"path", path}, {"error", error}}));
          // The error is told even when the terminal has closed; only this call needs the view.
          // The id says which recording is meant.
          if (view) view->engine().finish_recording(id);
          return;
        }
        notify(*workspace, shared::NotificationKind::Success,
               i18n::localize("workspace.recording.saved", {{"path", path}}));
      });
}

namespace {

void start_terminal_recording(Workspace& w) {
  QPointer<terminal::TerminalView> view = w.dock_tabs().followed_terminal_view();
  // A terminal that is already being recorded stops here, before the user is asked for a file.
  if (terminal::TerminalView* const shown = view.data(); !shown || shown->engine().recording_path()) return;
  const fs::path suggested =
      recording_folder(w.last_recording_folder) / terminal::recording_file_name(std::chrono::system_clock::now());
  auto chosen = ask_for_file(w, suggested);
  if (!chosen) return;
  // Remembered before the file is created, so the next dialog starts in this folder even when
  // creation fails.
  w.last_recording_folder = chosen->parent_path();
  const std::string path = chosen->string();
  auto file = terminal::create_recording_file(*chosen);
  if (!file) {
    notify(w, shared::NotificationKind::Error,
           i18n::localize("workspace.recording.not_started", {{"path", path}, {"error", file.error()}}));
    return;
  }
  // The dialog let events run: the terminal may have closed meanwhile.
  if (!view) {
    // The file is let go before it is removed, because some systems refuse to delete a file that
    // is still open.
    file->reset();
    std::error_code ec;
    fs::remove(*chosen, ec);
    return;
  }
  auto started = view->engine().start_recording(path, std::move(*file));
  if (!started) {
    notify(w, shared::NotificationKind::Error,
           i18n::localize("workspace.recording.not_started", {{"path", path}, {"error", started.error()}}));
    return;
  }
  await_recording_outcome(w, view, started->id, path, std::move(started->result));
}

}  // namespace

// With an error code, is_directory answers false instead of throwing, so a remembered folder that
// was deleted or unplugged falls through to the next choice. The result is an existing directory
// only for the first two choices; home is returned unchecked.
fs::path recording_folder(const std::optional<fs::path>& last) {
  std::error_code ec;
  if (last && fs::is_directory(*last, ec)) return *last;
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty() && fs::is_directory(downloads.toStdString(), ec)) return downloads.toStdString();
  if (auto home = startup::home_dir()) return *home;
  return "/";
}

void add_recording_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  out[app::ActionId::RecordTerminal] = [](Workspace& w, const app::Action&) { start_terminal_recording(w); };
  out[app::ActionId::StopRecordingTerminal] = [](Workspace& w, const app::Action&) {
    // Stopping acts on the terminal followed now and shows no message itself; the notification
    // comes from the wait begun when the recording started.
    if (auto* view = w.dock_tabs().followed_terminal_view()) view->engine().stop_recording();
  };
}

}  // namespace korvane::workspace

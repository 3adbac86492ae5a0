#pragma once

// Files opened in the user's own programs: the system's default program for the file's
// type (by GIO, which can say there is none), or the external editor's command. A remote
// file goes to a local copy in a folder of its own; each save of the copy is uploaded,
// asking first when the file on the server changed meanwhile.

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/file_location.h"
#include "sftp/local_file_system.h"

class QTimer;
class QWidget;

namespace korvane::explorer::qt {

class FileEdit;

enum class LaunchOutcome : std::uint8_t { Launched, NoProgram, BadCommand, Failed };

// The default program of the file's type, started on the absolute path.
LaunchOutcome launch_default_program(const std::filesystem::path& file);
// The command split by shell-like rules (no shell runs), the absolute path last.
LaunchOutcome launch_command(const std::string& command, const std::filesystem::path& file);

// The folder of this run's copies, "Korvane-open-" and 16 hex digits in the temporary
// folder, mode 0700; then one new 0700 folder per copy. Errors as text.
std::optional<std::filesystem::path> new_copy_folder(std::string* error = nullptr);
// At quit: the run's copies folder goes with what is in it, when it is still the real
// private folder the run made.
void remove_run_copies();

class ExternalOpen : public QObject {
 public:
  ExternalOpen(FileEdit& edit, std::function<QWidget*()> window, QObject* parent = nullptr);
  ~ExternalOpen() override;

  // `command` absent: the default program. A remote file that runs code never goes to
  // the default program.
  void open(const FileLocation& location, std::optional<std::string> command);
  // The names of copies saved but not uploaded yet.
  std::vector<std::string> copies_not_uploaded() const;
  // One pass of the watch (every second while a copy is watched).
  void check_copies();
  std::size_t sessions() const { return sessions_.size(); }

  // What the user should hear of while away from the window (a save waiting for the
  // connection, a changed file, a cut-off upload): a title and a text.
  std::function<void(const QString& title, const QString& body)> on_away;
  // A copy went up to `remote_path`.
  std::function<void(const std::string& remote_path)> on_uploaded;

 private:
  struct Session {
    std::string remote;
    std::filesystem::path local;
    std::optional<sftp::FileStamp> remote_stamp;          // as last fetched or uploaded
    std::optional<std::filesystem::file_time_type> seen;  // the copy's time last uploaded
    bool uploading = false;
    bool asking = false;
    bool waiting = false;       // saved, not uploaded
    bool retry = false;         // an upload was cut off: again once connected
    bool told_waiting = false;  // the save-waits notice was shown; until an upload
  };
  void launch(const std::filesystem::path& file, const std::optional<std::string>& command, const std::string& name);
  void upload(Session& session, bool overwrite);
  void tell_waiting(const Session& session);
  void notify_failure(const std::string& title_key, const std::string& name, const QString& message);
  Session* find(const std::filesystem::path& local);

  FileEdit& edit_;
  std::function<QWidget*()> window_;
  std::vector<Session> sessions_;
  QTimer* timer_ = nullptr;
};

}  // namespace korvane::explorer::qt

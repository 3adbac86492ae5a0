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
#include <utility>
#include <vector>

#include "explorer/file_location.h"
#include "sftp/edit_replies.h"
#include "sftp/local_file_system.h"

class QTimer;
class QWidget;

namespace korvane::explorer::qt {

class FileEdit;

enum class LaunchOutcome : std::uint8_t { Launched, NoProgram, BadCommand, Failed };

// The default program of the file's type, started on the absolute path. `error`: the
// system's words for a failed start.
LaunchOutcome launch_default_program(const std::filesystem::path& file, std::string* error = nullptr);
// The command split by shell-like rules (no shell runs), the absolute path last.
LaunchOutcome launch_command(const std::string& command, const std::filesystem::path& file,
                             std::string* error = nullptr);

// "Korvane-open-" and the data folder's path hashed (64-bit FNV-1a, 16 hex digits).
std::string copies_folder_name(const std::filesystem::path& data_folder);
// One new 0700 folder for a copy, in the copies folder of the temporary folder named by
// copies_folder_name: the same for every run of this data folder, 0700, emptied of what an
// earlier run left at its first use in the run. A name held by anything but a private
// folder of this user's fails. Errors as text.
std::optional<std::filesystem::path> new_copy_folder(std::string* error = nullptr);
// At quit: the run's copies folder goes with what is in it, when it is still the real
// private folder the run made.
void remove_run_copies();

// A local copy as the watch sees it: a regular file's size and last write.
struct CopyStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  bool operator==(const CopyStamp&) const = default;
};
// None for a missing file, a folder, a dangling link or an error (links are followed).
std::optional<CopyStamp> stat_copy(const std::filesystem::path& file);

class ExternalOpen : public QObject {
 public:
  ExternalOpen(FileEdit& edit, std::function<QWidget*()> window, QObject* parent = nullptr);
  ~ExternalOpen() override;

  // `command` absent: the default program. A remote file that runs code never goes to
  // the default program. A remote file opened before comes back on its copy while that
  // copy has work outstanding; otherwise it is fetched again into the same copy.
  void open(const FileLocation& location, std::optional<std::string> command);
  // The names of copies saved but not uploaded yet, in byte order.
  std::vector<std::string> copies_not_uploaded() const;
  // Whether the remote file's copy has work outstanding, so that an open comes back on it
  // without the connection.
  bool copy_is_busy(const std::string& remote) const;
  // The connection is back: an upload cut off by its loss is tried again.
  void connection_back();

  // What the user should hear of while away from the window (a save waiting for the
  // connection, a changed file, a failed upload): the remote file it is about, a title and
  // a text. A newer word on the same file takes the place of the older one.
  std::function<void(const std::string& remote_path, const QString& title, const QString& body)> on_away;
  // A copy went up to `remote_path`.
  std::function<void(const std::string& remote_path)> on_uploaded;

 private:
  friend struct ExternalOpenWatch;  // the tests' look at its sessions (testing/)
  enum class Activity : std::uint8_t { Idle, Reopening, Uploading };
  struct Session {
    std::string remote;
    std::filesystem::path local;
    sftp::FileStamp remote_stamp;         // the server's file as last fetched or uploaded
    std::optional<CopyStamp> uploaded;    // the copy right after that
    std::optional<CopyStamp> changed;     // seen once, not uploaded yet
    std::optional<CopyStamp> pending;     // tried and not through
    bool pending_conflict = false;        // held back: the server's file changed
    bool retry = false;                   // cut off: again once connected
    bool awaiting_answer = false;         // the changed-on-server question is open
    bool waiting_for_connection = false;  // its notice was shown
    Activity activity = Activity::Idle;
    bool busy() const;
  };
  using Observed = std::vector<std::pair<std::string, std::optional<CopyStamp>>>;
  void launch(const std::filesystem::path& file, const std::optional<std::string>& command, const std::string& name);
  // Downloads the remote file into `local`; `new_folder`: its own folder was made for it.
  void fetch(const FileLocation& location, const std::filesystem::path& local, bool new_folder,
             const std::optional<std::string>& command);
  void fetched(const FileLocation& location, const std::filesystem::path& local, bool new_folder,
               const std::optional<std::string>& command, sftp::CopyReply reply);
  void start_pass();
  void check_copies(const Observed& observed);
  void start_upload(const std::string& remote, CopyStamp stamp, bool check);
  void finish_upload(const std::string& remote, CopyStamp stamp, sftp::WriteReply reply);
  void ask_overwrite(const std::string& remote);
  void answer_changed(const std::string& remote, bool overwrite);
  void tell_waiting(const Session& session);
  // A notice with the same `id` replaces the one shown before.
  void notify_failure(const std::string& title_key, const std::string& name, const QString& message,
                      std::optional<std::string> id = std::nullopt);
  Session* find(const std::string& remote);

  FileEdit& edit_;
  std::function<QWidget*()> window_;
  std::vector<Session> sessions_;
  QTimer* timer_ = nullptr;
  bool pass_running_ = false;
};

}  // namespace korvane::explorer::qt

#pragma once

// The explorer's side of opening and writing files: reads for the editor and the
// previews (remote ones through the worker, local ones on the background executor),
// the worker's answers awaited by request id, and what each opened file becomes: an
// editor tab, a preview, the default program, a refusal or an error notice.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "explorer/file_location.h"
#include "explorer/formats.h"
#include "explorer/pane_state.h"
#include "sftp/edit_replies.h"
#include "sftp/local_file_system.h"
#include "ssh/sftp/requests.h"

class QWidget;

namespace korvane::explorer::qt {

struct FileEditHooks {
  std::function<ConnectionState()> state;
  std::function<bool(ssh::sftp::SftpRequest)> send;
  std::function<void()> show_lost;  // the explorer's lost-connection notice
  std::function<QWidget*()> window;
  std::shared_ptr<const sftp::LocalFileSystem> local_files;
  bool single_pane = false;
  // The refusal's and the previews' offers: download a remote file, edit the file.
  std::function<void(const std::string& remote_path)> download;
  std::function<void(const FileLocation&)> edit;
  // The default program, for files the editor cannot take; asks first.
  std::function<void(const FileLocation&)> open_outside;
  // The pane of the file's side shows it being opened (true) or no longer (false).
  std::function<void(const FileLocation&, bool)> mark_opening;
  // The listing's size format, which the previews write sizes in.
  std::function<FileSizeFormat()> size_format;
};

class FileEdit : public QObject {
 public:
  explicit FileEdit(FileEditHooks hooks, QObject* parent = nullptr);
  ~FileEdit() override;

  // False (and the user told why) while the connection is down or being made.
  bool ensure_ready();
  bool connected() const;
  // Reads the file for `purpose` unless it is being opened already, then hands it on.
  void start_open(FileLocation location, OpenPurpose purpose);
  // The pane's mark for a read that is not an open (a copy for another program).
  void mark_opening(const FileLocation& location, bool on) const;
  // Counts the file as being opened (and marks it); false when it is already.
  bool begin_opening(const FileLocation& location);
  void end_opening(const FileLocation& location);

  // Each returns false when nothing was sent (the user was told why). Otherwise `done` runs
  // once on the UI thread, with the lost-connection value when the connection goes first.
  using TextDone = std::function<void(sftp::TextReply)>;
  using WriteDone = std::function<void(sftp::WriteReply)>;
  using CopyDone = std::function<void(sftp::CopyReply)>;
  bool request_text(const FileLocation& location, TextDone done);
  bool request_save(std::string path, std::vector<std::uint8_t> bytes, std::optional<sftp::FileStamp> expected,
                    WriteDone done);
  bool request_local_copy(std::string path, std::filesystem::path local, CopyDone done);
  bool request_upload(std::filesystem::path local, std::string path, std::optional<sftp::FileStamp> expected,
                      WriteDone done);

  // The worker's answer; one whose id waits for nothing is dropped.
  void take(sftp::message::EditReply reply);
  // The connection went: every wait ends with the lost-connection value.
  void drop_all();

  // A text read for the editor: the workspace opens or reuses its tab.
  std::function<void(const FileLocation&, std::shared_ptr<const sftp::OpenedLocalText>)> on_open_editor;

 private:
  friend struct FileEditWatch;  // the tests' look at the writes it waits for (testing/)
  using Value = decltype(sftp::message::EditReply::value);
  using Waiter = std::function<void(std::optional<Value>)>;
  std::uint64_t wait_for(Waiter waiter);
  void finish_open(const FileLocation& location, OpenPurpose purpose, sftp::TextReply text);
  void finish_image(const FileLocation& location, OpenPurpose purpose, sftp::BytesReply bytes);
  void refuse(const FileLocation& location, OpenPurpose purpose, const sftp::TextOpenFailure& failure);

  FileEditHooks hooks_;
  std::set<std::pair<bool, std::string>> opening_;
  std::map<std::uint64_t, Waiter> pending_;
  std::uint64_t next_request_id_ = 0;
};

// The lost-connection text in the language of the moment.
std::string connection_lost_text();

}  // namespace korvane::explorer::qt

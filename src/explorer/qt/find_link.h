#pragma once

// The explorer's side of its find-files window: opens it on the remote pane's folder or
// brings it back, remembers the masks of the last search, hands it the listing replies
// with find ids and the loss of the connection, checks and asks before a delete, and
// closes it with the explorer. What the window's results ask for goes to the explorer
// as explorer commands of the connection they were found over.

#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/actions/payloads.h"
#include "explorer/file_icons.h"
#include "explorer/find_walk.h"
#include "explorer/qt/find_window.h"

namespace korvane::explorer::qt {

class FilePane;

struct FindHooks {
  std::string host_name;
  FindWalk::Send send;
  // Sends a command to the explorer, for the connection it has now.
  std::function<void(app::ExplorerCommand)> dispatch;
  std::function<bool()> connected;
  // A file operation runs on the remote side.
  std::function<bool()> busy;
  // The local pane's folder: where a download goes.
  std::function<std::string()> local_folder;
  std::function<FileSizeFormat()> size_format;
  std::function<FileIconStyle()> icon_style;
  // Whether the explorer carries out these commands yet; while it does not, no button
  // offers them.
  bool edit = false;
  bool download = false;
};

class FindLink {
 public:
  explicit FindLink(FindHooks hooks) : hooks_(std::move(hooks)) {}
  ~FindLink() { close(); }
  FindLink(const FindLink&) = delete;
  FindLink& operator=(const FindLink&) = delete;

  // Opens the window for the remote pane's folder, or brings the open one back.
  void open(const FilePane& remote, QWidget* explorer_window);
  // False when the reply is no search's of an open window.
  bool take_listing(std::uint64_t id, FindReply reply);
  void connection_lost();
  // The outcome of a delete that the window asked for.
  void delete_done(const std::vector<std::string>& paths, const std::optional<std::string>& error);
  void close();
  FindWindow* window() const { return window_.data(); }

 private:
  void ask_delete(const std::vector<std::string>& paths, const std::vector<std::string>& names);

  FindHooks hooks_;
  QPointer<FindWindow> window_;
  QPointer<QWidget> explorer_window_;
  std::string last_masks_;
};

}  // namespace korvane::explorer::qt

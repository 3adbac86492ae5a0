#pragma once

// The start page's list of the hosts connected to most recently, newest first: a double
// click or Enter on the chosen row connects, a right click gives the host's menu.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "host_store/store.h"
#include "hosts/model/records.h"
#include "shared/host_mark.h"

class QVBoxLayout;

namespace korvane::workspace {

struct RecentHostItem {
  hosts::Id id = 0;
  QString name;
  QString address;
  QString endpoint;
  std::optional<QString> group_path;
  shared::HostProtocol protocol = shared::HostProtocol::Ssh;
  std::optional<hosts::OsKind> os;
};

// The recent ids in order, each found among the saved hosts, then the temporary ones;
// an id of neither is left out.
std::vector<RecentHostItem> recent_host_items(const hosts::HostData& data);

class RecentHostRow;

// The rows (or the empty state) of the recent list. Actions go out from the widget itself,
// up to the workspace.
class RecentHostList : public QWidget {
 public:
  RecentHostList(std::shared_ptr<host::HostStore> hosts, QWidget* parent = nullptr);
  ~RecentHostList() override;

  // Reads the store again; the row that had the keys keeps them.
  void rebuild();
  // Builds the rows again in the interface language.
  void retranslate();
  // The row's handlers: a click (count 0 for the keyboard's activation), a right press.
  void select(hosts::Id id, int click_count);
  void target(hosts::Id id, const QPoint& global);
  // Enter: connects to the chosen host, if any.
  void connect_selected();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  friend struct RecentHostListWatch;  // the tests' look at its selection (testing/)
  void show_menu(std::optional<hosts::Id> id, const QPoint& global);
  void mark_selected();

  std::shared_ptr<host::HostStore> hosts_;
  host::HostStore::Subscription watch_ = 0;
  QVBoxLayout* layout_;
  QWidget* body_ = nullptr;
  std::vector<RecentHostRow*> rows_;
  std::vector<hosts::Id> shown_;
  std::optional<hosts::Id> selected_;
  bool stale_ = false;
};

}  // namespace korvane::workspace

#pragma once

// The tab of a terminal on a remote host (SSH, telnet or serial): its view over whatever
// TransportFactory the connection kind provides, what the tab strip shows (the title with
// the host mark and status, the SFTP and reconnect buttons, the context menu, the
// broadcast checkbox), and the relay of the view's events with the tab's id. A duplicated
// tab changes to the folder of the tab it copies once its session is connected.

#include "terminal/qt/terminal_view.h"

#include <QWidget>
#include <optional>

#include "app/actions/action.h"
#include "shared/host_mark.h"
#include "terminal/host_lookup.h"
#include "terminal/qt/broadcast.h"

namespace korvane::shared {
class ClosableTabTitle;
class IconButton;
}  // namespace korvane::shared

namespace korvane::terminal {

struct RemoteHost {
  std::uint64_t id = 0;
  QString name;
  QString address;
  shared::HostProtocol protocol = shared::HostProtocol::Ssh;
  std::optional<hosts::OsKind> os;
  std::uint32_t line_delay_ms = 0;
  std::uint32_t char_delay_ms = 0;
  bool backspace_sends_ctrl_h = false;
};

// What the title and the menus are built from, taken when they are built.
struct RemoteTabState {
  bool connected = false;
  bool host_exists = true;
  bool host_is_ssh = true;
  bool host_saved = true;
};

struct RemoteTabEvent {
  std::uint64_t tab_id = 0;
  std::uint64_t host_id = 0;
  TerminalViewEvent event;
};

class TerminalPanel : public QWidget {
 public:
  TerminalPanel(std::uint64_t tab_id, RemoteHost host, std::shared_ptr<TransportFactory> factory,
                std::optional<std::string> directory_to_restore, settings::AppContext* context,
                QWidget* parent = nullptr);

  std::uint64_t tab_id() const { return tab_id_; }
  const RemoteHost& host() const { return host_; }
  TerminalView& view() { return *view_; }
  QString tab_name() const { return custom_name_ ? *custom_name_ : host_.name; }
  void set_custom_name(std::optional<QString> name);
  int status() const { return terminal_tab_status(view_->engine().lifecycle()); }

  shared::ClosableTabTitle* build_title(QWidget* parent = nullptr);
  std::vector<QWidget*> build_buttons(QWidget* parent = nullptr);
  // "terminal-latency-<tab>" while connected and a probe has answered; else none.
  shared::LatencyLabel* build_latency(QWidget* parent = nullptr);
  RemoteTabState tab_state() const;
  void fill_menu(shared::Menu& menu);
  void set_broadcast_mark(std::optional<BroadcastMark> mark);
  const std::optional<BroadcastMark>& broadcast_mark() const { return mark_; }
  void reconnect();
  // The host as saved now, for the session a reconnect starts: its protocol for the menus and
  // the title, its Backspace and delays for the typing.
  void set_host(RemoteHost host);

  // None: the host counts as saved, as the tab opened it.
  void set_host_lookup(std::shared_ptr<const HostLookup> lookup) { lookup_ = std::move(lookup); }
  std::function<void(const RemoteTabEvent&)> on_tab_event;
  std::function<void()> on_changed;
  std::function<void(const QString&)> on_error;  // a notification for the user

 private:
  void relay(const TerminalViewEvent& e);
  void dispatch(app::ActionId id, std::uint64_t payload);
  std::optional<FoundHost> find_host() const;
  void add_view_menu_items(shared::Menu& menu, bool address_group);

  std::uint64_t tab_id_;
  RemoteHost host_;
  std::optional<std::string> directory_;
  std::optional<QString> custom_name_;
  std::optional<BroadcastMark> mark_;
  std::shared_ptr<const HostLookup> lookup_;
  TerminalView* view_;
};

}  // namespace korvane::terminal

/*
 * Wraps a terminal view with the tab title, buttons, menus and event relay of a session on a
 * remote host. Clicks go to dispatch, which offers the action to the registered handlers from the
 * view on and falls back on a clipboard copy for two of them. Events of the view go through relay,
 * which keeps what the tab needs and passes the others on with the tab's and the host's ids.
 * Titles and menus are built from the state of that moment, so on_changed tells the owner when to
 * build them again.
 */
#include "terminal/qt/terminal_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/icon.h"
#include "shared/tabs.h"
#include "terminal/translate.h"
#include "terminal/qt/recording_badge.h"
#include "terminal/remote_directory.h"
#include "terminal/remote_menu.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "app/actions/tab_menu.h"

namespace korvane::terminal {
namespace {

std::string with_id(std::string_view name, std::uint64_t id) {
  return std::string(name) + "-" + std::to_string(id);
}

ui::ActionValue id_action(app::ActionId id, std::uint64_t payload) {
  return ui::ActionValue(app::make_action(id, app::RecordId{payload}));
}

// The default takes in Ssh and whatever value has no case above it, so a protocol added later gets
// the SSH entries until it is named here.
ConnectionKind connection_kind(shared::HostProtocol p) {
  switch (p) {
    case shared::HostProtocol::Telnet: return ConnectionKind::Telnet;
    case shared::HostProtocol::Serial: return ConnectionKind::Serial;
    default: return ConnectionKind::Ssh;
  }
}

// The icons of the tab menu, in the order of its entries.
void set_menu_icon(QAction* action, std::string_view icon) {
  // A null action is skipped, so callers can hand over the result of add_item directly.
  if (action) action->setIcon(shared::kit_icon(icon));
}

}  // namespace

// The directory is only stored here; relay types it when the session first connects.
TerminalPanel::TerminalPanel(std::uint64_t tab_id, RemoteHost host, std::shared_ptr<TransportFactory> factory,
                             std::optional<std::string> directory_to_restore, settings::AppContext* context,
                             QWidget* parent)
    : QWidget(parent), tab_id_(tab_id), host_(std::move(host)), directory_(std::move(directory_to_restore)) {
  ui::set_element_id(this, with_id("terminal-panel", tab_id));
  TerminalViewOptions options;
  options.element_id = with_id("terminal", tab_id);
  // Read when asked: a reconnect may bring the host's new name (set_host).
  options.label = [this] { return i18n::localize("terminal.remote.label", {{"host", host_.name.toStdString()}}); };
  // These three are handed over once, so a later change of the host has to reach the view through
  // set_typing, as set_host does.
  options.line_delay_ms = host_.line_delay_ms;
  options.char_delay_ms = host_.char_delay_ms;
  options.backspace_sends_ctrl_h = host_.backspace_sends_ctrl_h;
  options.dropped_files_to_owner = true;
  options.offer_reconnect = true;
  options.reconnect_action = id_action(app::ActionId::ReconnectTerminal, tab_id);
  options.close_action = id_action(app::ActionId::CloseTerminal, tab_id);
  // Both sections share one builder, and the flag picks the address entries or the connection
  // entries. The Lifecycle passed to the second is ignored, since the builder asks the engine for
  // the state itself.
  options.host_menu_section = [this](shared::Menu& menu) { add_view_menu_items(menu, true); };
  options.session_menu_section = [this](shared::Menu& menu, const Lifecycle&) { add_view_menu_items(menu, false); };
  view_ = new TerminalView(std::move(factory), std::move(options), context, this);
  new RecordingBadge(with_id("terminal-recording", tab_id), view_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_);
  // Without a workspace the panel reconnects its own session.
  ui::on_action(this, app::full_name(app::ActionId::ReconnectTerminal),
                [this](const ui::ActionValue&) { reconnect(); });
  view_->on_event = [this](const TerminalViewEvent& e) { relay(e); };
  view_->on_changed = [this] {
    if (on_changed) on_changed();
  };
}

void TerminalPanel::dispatch(app::ActionId id, std::uint64_t payload) {
  // A handler that takes the action ends the matter here. The fallback reads host_ and ignores the
  // payload, and another id that nobody handles does nothing.
  if (ui::dispatch_action(view_, id_action(id, payload))) return;
  // Without a workspace the tab copies from its own copy of the host.
  if (id == app::ActionId::CopyHostAddress) QApplication::clipboard()->setText(host_.address);
  if (id == app::ActionId::CopyHostId) QApplication::clipboard()->setText(QString::number(host_.id));
}

std::optional<FoundHost> TerminalPanel::find_host() const {
  // With no lookup the host counts as found and saved, and the tab's own protocol decides whether
  // it is SSH. With a lookup, an empty answer means that the store doesn't hold the host.
  if (!lookup_) return FoundHost{host_.protocol == shared::HostProtocol::Ssh, true};
  return lookup_->find_host(host_.id);
}

RemoteTabState TerminalPanel::tab_state() const {
  // One lookup serves the three host flags, so they agree with each other. For a host that isn't
  // found all three are false.
  const auto found = find_host();
  return {view_->engine().lifecycle().state == LifecycleState::Running, found.has_value(), found && found->is_ssh,
          found && found->saved};
}

// Address entries carry the host's id and connection entries the tab's id; dispatch sends on
// whichever the item holds.
void TerminalPanel::add_view_menu_items(shared::Menu& menu, bool address_group) {
  const ConnectionKind kind = connection_kind(host_.protocol);
  const auto items = address_group ? address_menu_items(host_.id, kind, find_host().has_value(),
                                                        address_is_ip(host_.address.toStdString()))
                                   : connection_menu_items(tab_id_, kind, view_->engine().lifecycle().state);
  for (const RemoteMenuItem& item : items) {
    const auto id = app::find_action(item.action);
    // An entry whose action name is unknown is left out of the menu.
    if (!id) continue;
    // The element id is the last part of the label key with dashes for underscores: a key ending
    // in .copy_host_name gives terminal-menu-copy-host-name. A key without a dot is used whole,
    // because npos + 1 wraps to 0.
    std::string element = "terminal-menu-" + item.label_key.substr(item.label_key.rfind('.') + 1);
    std::replace(element.begin(), element.end(), '_', '-');
    const app::ActionId act = *id;
    const std::uint64_t payload = item.id;
    set_menu_icon(
        menu.add_item(
            element, i18n::localize(item.label_key), [this, act, payload] { dispatch(act, payload); }, item.enabled),
        item.icon);
  }
}

void TerminalPanel::relay(const TerminalViewEvent& e) {
  if (auto* ui_event = std::get_if<TerminalUiEvent>(&e)) {
    // The directory is cleared before anything is sent, so the line is typed after the first
    // connection only. A later reconnect finds none, even if quoting gave nothing or the send
    // failed.
    if (std::holds_alternative<engine_event::Connected>(*ui_event) && directory_) {
      std::optional<std::string> line = quote_remote_path(*directory_);
      directory_.reset();
      if (line) {
        if (auto sent = view_->send_text_to_terminal(*line, true, false); !sent && on_error)
          on_error(i18n::localize("terminal.remote.restore_directory_failed", {{"error", sent.error().toStdString()}}));
      }
    }
    // Stored before the event is passed on, so a listener that builds the title from on_tab_event
    // already gets the new host mark.
    if (auto* os = std::get_if<engine_event::OsDetected>(ui_event)) host_.os = hosts::OsKind(os->kind);
    // Returning here keeps the event from on_tab_event.
    if (std::holds_alternative<engine_event::WorkingDirectory>(*ui_event)) return;  // local shells only
  }
  if (on_tab_event) on_tab_event(RemoteTabEvent{tab_id_, host_.id, e});
}

// An empty name brings back the host's name through tab_name. The owner is told on each call, even
// when the name is the same.
void TerminalPanel::set_custom_name(std::optional<QString> name) {
  custom_name_ = std::move(name);
  if (on_changed) on_changed();
}

shared::ClosableTabTitle* TerminalPanel::build_title(QWidget* parent) {
  auto* title = new shared::ClosableTabTitle(with_id("terminal-tab", tab_id_), tab_name(), parent);
  auto* leading = new QWidget(title);
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // A tab without a broadcast mark gets no checkbox.
  if (mark_) row->addWidget(broadcast_checkbox(*mark_, {app::TabKind::RemoteTerminal, tab_id_}, tab_name(), leading));
  shared::HostMarkInfo info;
  info.name = host_.name;
  info.address = host_.address;
  info.protocol = host_.protocol;
  info.os = host_.os;
  info.status = shared::TabStatus(status());
  info.state_text = QString::fromStdString(lifecycle_label(view_->engine().lifecycle()));
  row->addWidget(new shared::HostMark(with_id("terminal-tab-os", tab_id_), info, leading));
  title->set_leading(leading);
  // The label and the buttons are made without a parent and find their place in the title through
  // tab_trailing. The label is null when there is no latency to show.
  title->set_trailing(shared::tab_trailing(build_latency(nullptr), build_buttons(nullptr), title));
  title->set_status(shared::TabStatus(status()));
  const std::uint64_t id = tab_id_;
  title->set_close_button(with_id("close-terminal", id), [this, id] { dispatch(app::ActionId::CloseTerminal, id); });
  title->set_menu_builder([this](shared::Menu& menu) { fill_menu(menu); });
  return title;
}

std::vector<QWidget*> TerminalPanel::build_buttons(QWidget* parent) {
  std::vector<QWidget*> out;
  const RemoteTabState now = tab_state();
  const std::uint64_t id = tab_id_;
  // The lookup decides about SFTP, so the button goes away when the host is deleted. Reconnect
  // below stays in each case.
  if (now.host_exists && now.host_is_ssh) {
    auto* sftp = new shared::Button(with_id("sftp", id), QStringLiteral("SFTP"), shared::ButtonVariant::Ghost, parent);
    sftp->set_size(shared::ButtonSize::Small);
    sftp->set_icon("icons/folder-tree.svg");
    sftp->setToolTip(i18n::localize("terminal.remote.sftp_tooltip"));
    sftp->on_click([this, id] { dispatch(app::ActionId::OpenSftpFromTerminal, id); });
    out.push_back(sftp);
  }
  auto* reconnect_button = new shared::IconButton(with_id("reconnect", id), "icons/refresh-cw.svg",
                                                  i18n::localize("terminal.remote.reconnect"), parent);
  reconnect_button->on_click([this, id] { dispatch(app::ActionId::ReconnectTerminal, id); });
  out.push_back(reconnect_button);
  return out;
}

shared::LatencyLabel* TerminalPanel::build_latency(QWidget* parent) {
  const TerminalEngine& engine = view_->engine();
  if (engine.lifecycle().state != LifecycleState::Running || !engine.latency()) return nullptr;
  const auto& round_trip = engine.latency()->round_trip;
  shared::LatencySample sample;
  if (round_trip) {
    // The count is taken as nanoseconds and split, so 1'250'000'000 becomes 1 second and
    // 250'000'000 nanoseconds. A negative one is held at 0, since the unsigned casts would turn it
    // into a huge value.
    const auto ns = std::max<std::int64_t>(0, round_trip->count());
    sample.seconds = std::uint64_t(ns / 1'000'000'000);
    sample.nanos = std::uint32_t(ns % 1'000'000'000);
  } else {
    // The remainder above is at most 999'999'999, so no measured time can produce this value, and
    // it marks a latency entry without a round trip.
    sample.nanos = 0xFFFFFFFFu;
  }
  auto* label = new shared::LatencyLabel(with_id("terminal-latency", tab_id_), parent);
  label->set_sample(sample, QString::fromStdString(latency_text(round_trip)));
  return label;
}

void TerminalPanel::fill_menu(shared::Menu& menu) {
  const RemoteTabState now = tab_state();
  const std::uint64_t id = tab_id_, host_id = host_.id;
  const auto proto = host_.protocol;
  // The lambda itself is used only during this call and may capture by reference. The click
  // handler inside it outlives the call, so it holds copies of the action and the payload.
  auto item = [&](std::string_view element, const char* key, const char* icon, app::ActionId act, std::uint64_t payload,
                  bool enabled = true) {
    set_menu_icon(menu.add_item(
                      element, i18n::localize(key), [this, act, payload] { dispatch(act, payload); }, enabled),
                  icon);
  };
  item("terminal-tab-rename", "terminal.remote.rename", "icons/pencil.svg", app::ActionId::RenameTerminal, id);
  if (now.host_exists)
    item("terminal-tab-duplicate", "terminal.remote.duplicate", "icons/copy.svg", app::ActionId::DuplicateTerminal, id);
  // Offered for telnet and serial tabs, and greyed out unless the session is running.
  if (proto != shared::HostProtocol::Ssh)
    item("terminal-tab-send-break", "terminal.remote.send_break", "icons/zap.svg", app::ActionId::SendBreak, id,
         now.connected);
  // This asks the lookup's answer, while the break entry asks the protocol the tab holds, so a
  // deleted SSH host loses this entry.
  if (now.host_is_ssh)
    item("terminal-tab-open-sftp", "terminal.remote.open_sftp", "icons/folder-tree.svg",
         app::ActionId::OpenSftpFromTerminal, id);
  // A serial host has a device path in place of a network address, so there is nothing to copy.
  if (proto != shared::HostProtocol::Serial && now.host_exists)
    item("terminal-tab-copy-address",
         address_is_ip(host_.address.toStdString()) ? "terminal.remote.copy_ip" : "terminal.remote.copy_host_name",
         "icons/copy.svg", app::ActionId::CopyHostAddress, host_id);
  item("terminal-tab-reconnect", "terminal.remote.reconnect", "icons/refresh-cw.svg", app::ActionId::ReconnectTerminal,
       id);
  if (now.host_exists && now.host_saved) {
    item("terminal-tab-edit-host", "terminal.remote.edit_host", "icons/pencil.svg", app::ActionId::EditHost, host_id);
    item("terminal-tab-reveal-host", "terminal.remote.reveal_host", "icons/locate-fixed.svg", app::ActionId::RevealHost,
         host_id);
  }
  // The shared tab entries follow the tab's own ones, behind a separator.
  menu.add_separator_once();
  app::build_tab_menu(menu, {app::TabKind::RemoteTerminal, id}, shared::tab_place_of(this), this);
}

void TerminalPanel::set_broadcast_mark(std::optional<BroadcastMark> mark) {
  // An equal mark returns early, so repeating it doesn't make the owner rebuild the title.
  if (mark == mark_) return;
  mark_ = std::move(mark);
  if (on_changed) on_changed();
}

void TerminalPanel::reconnect() {
  view_->restart_session(true);
}

// host_ is replaced before the view is told, because the label callback reads the name from it.
// The running session goes on as it was. An operating system detected earlier is lost unless the
// new host carries one.
void TerminalPanel::set_host(RemoteHost host) {
  host_ = std::move(host);
  view_->set_typing(host_.line_delay_ms, host_.char_delay_ms, host_.backspace_sends_ctrl_h);
  view_->refresh_label();
  if (on_changed) on_changed();
}

}  // namespace korvane::terminal

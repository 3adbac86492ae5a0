// The terminal headers come before any Qt header: the engine has a method named like a
// Qt keyword macro.
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/workspace.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/actions/action.h"
#include "app/startup/launch_options.h"
#include "base/text.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/host_drafts.h"
#include "hosts/target/connection_target.h"
#include "shared/tabs.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

std::uint64_t record_id(const ui::ActionValue& value) {
  const auto* action = value.get<app::Action>();
  if (!action) return 0;
  const auto* id = std::get_if<app::RecordId>(&action->payload);
  return id ? id->id : 0;
}

terminal::RemoteHost remote_host_of(const hosts::Host& host) {
  terminal::RemoteHost remote;
  remote.id = host.id;
  remote.name = QString::fromStdString(host.name.empty() ? host.address : host.name);
  remote.address = QString::fromStdString(host.address);
  remote.protocol = host.is_telnet()   ? shared::HostProtocol::Telnet
                    : host.is_serial() ? shared::HostProtocol::Serial
                                       : shared::HostProtocol::Ssh;
  remote.os = host.os;
  remote.line_delay_ms = host.line_delay_ms;
  remote.char_delay_ms = host.character_delay_ms;
  remote.backspace_sends_ctrl_h = host.backspace == hosts::BackspaceMode::ControlH;
  return remote;
}

// "ssh://user@address[:port][/...]": the host and the port; none for anything else.
std::optional<hosts::HostInput> ssh_link_host(std::string_view url) {
  constexpr std::string_view scheme = "ssh://";
  if (url.size() <= scheme.size()) return std::nullopt;
  std::string head(url.substr(0, scheme.size()));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head != scheme) return std::nullopt;
  auto target = startup::parse_login_target(url.substr(scheme.size()));
  if (!target || target->user.empty()) return std::nullopt;
  // A password in the link is never kept: the login asks for it.
  std::string_view rest = target->host_part;
  rest = rest.substr(0, rest.find('/'));
  std::string_view address = rest;
  std::uint16_t port = 22;
  if (const auto colon = rest.rfind(':'); colon != std::string_view::npos && rest.find(']') == std::string_view::npos) {
    address = rest.substr(0, colon);
    const std::string_view digits = rest.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0) return std::nullopt;
  }
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.empty()) return std::nullopt;
  // The agent and the default key files: a password would need the login questions,
  // which this window cannot ask yet.
  auto checked = hosts::check_host_draft(hosts::new_host_draft(std::string(address), port, target->user, true, std::nullopt));
  if (!checked) return std::nullopt;
  return std::move(*checked);
}

}  // namespace

terminal::LocalShellLaunch local_shell_launch(const settings::AppSettings& settings,
                                              std::optional<std::string> directory,
                                              std::optional<std::string> kept_output) {
  terminal::LocalShellLaunch launch;
  if (settings.local_terminal.shell) {
    const std::string_view trimmed = base::trim_unicode_white(*settings.local_terminal.shell);
    if (!trimmed.empty()) launch.shell = std::string(trimmed);
  }
  launch.working_directory = std::move(directory);
  launch.kept_output = std::move(kept_output);
  return launch;
}

Workspace::Workspace(WorkspaceParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  ui::set_element_id(this, "workspace");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  dock_ = new DockArea(this);
  layout->addWidget(dock_);
  dock_->on_layout_changed = [this] { on_dock_changed(); };
  install_actions();
}

Workspace::~Workspace() { dock_->on_layout_changed = nullptr; }

void Workspace::install_actions() {
  using app::ActionId;
  ui::on_action(this, app::full_name(ActionId::NewLocalTerminal),
                [this](const ui::ActionValue&) { open_local_terminal_tab(start_local_shell()); });
  ui::on_action(this, app::full_name(ActionId::ConnectHost),
                [this](const ui::ActionValue& v) { open_terminal_tab(record_id(v)); });
  ui::on_action(this, app::full_name(ActionId::CloseTerminal),
                [this](const ui::ActionValue& v) { close_terminal(record_id(v)); });
  ui::on_action(this, app::full_name(ActionId::CloseLocalTerminal),
                [this](const ui::ActionValue& v) { close_local_terminal(record_id(v)); });
}

void Workspace::place(QWidget* panel, std::function<QWidget*(QWidget*)> title, QWidget* focus, TabGroup* group) {
  dock_->add_panel(panel, std::move(title), group);
  focus->setFocus();
}

void Workspace::open_terminal_tab(hosts::Id host_id, TabGroup* group) {
  const hosts::Host* host = parts_.hosts->find_any_host(host_id);
  if (!host) return;
  auto factory = host_transport_factory(parts_.providers, *parts_.hosts, *host);
  if (!factory) return;
  const std::uint64_t key = next_terminal_++;
  auto* panel = new terminal::TerminalPanel(key, remote_host_of(*host), std::move(factory), std::nullopt,
                                            parts_.context);
  panel->presence = [hosts = std::weak_ptr(parts_.hosts), host_id] {
    auto data = hosts.lock();
    const hosts::Host* now = data ? data->find_any_host(host_id) : nullptr;
    return terminal::RemoteHostPresence{now != nullptr, now && now->is_ssh(), data && data->find_host(host_id)};
  };
  terminals_[key] = panel;
  place(panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); }, &panel->view(), group);
}

std::shared_ptr<terminal::TransportFactory> Workspace::start_local_shell() const {
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  return parts_.providers.local_shell->factory_for(local_shell_launch(*snapshot));
}

void Workspace::open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell) {
  const std::uint64_t key = next_local_terminal_++;
  auto* panel = new terminal::LocalTerminalPanel(key, std::move(shell), std::nullopt, parts_.context);
  local_terminals_[key] = panel;
  place(panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); }, &panel->view(), nullptr);
}

void Workspace::open_launch_link(startup::OpenLink link) {
  if (auto draft = ssh_link_host(link.url)) {
    if (auto id = hosts::add_temporary_host(*parts_.hosts, std::move(*draft), {.from_link = true})) {
      open_terminal_tab(*id);
      return;
    }
  }
  kept_links_.push_back(std::move(link));
}

namespace {

// Takes the tab's panel out of its table; null when the table has no such tab.
template <class Panel>
Panel* take_panel(std::map<std::uint64_t, Panel*>& table, std::uint64_t key) {
  auto it = table.find(key);
  if (it == table.end()) return nullptr;
  Panel* panel = it->second;
  table.erase(it);
  return panel;
}

}  // namespace

void Workspace::close_terminal(std::uint64_t key) {
  if (auto* panel = take_panel(terminals_, key)) dock_->close_panel(panel);
}

void Workspace::close_local_terminal(std::uint64_t key) {
  if (auto* panel = take_panel(local_terminals_, key)) dock_->close_panel(panel);
}

terminal::TerminalPanel* Workspace::terminal_panel(std::uint64_t key) const {
  auto it = terminals_.find(key);
  return it == terminals_.end() ? nullptr : it->second;
}

terminal::LocalTerminalPanel* Workspace::local_terminal_panel(std::uint64_t key) const {
  auto it = local_terminals_.find(key);
  return it == local_terminals_.end() ? nullptr : it->second;
}

std::optional<app::TabRef> Workspace::tab_of(QWidget* panel) const {
  for (const auto& [key, p] : terminals_)
    if (p == panel) return app::TabRef{app::TabKind::RemoteTerminal, key};
  for (const auto& [key, p] : local_terminals_)
    if (p == panel) return app::TabRef{app::TabKind::LocalTerminal, key};
  return std::nullopt;
}

std::vector<app::TabRef> Workspace::visible_tab_keys() const {
  std::vector<app::TabRef> out;
  for (TabGroup* group : dock_->groups())
    if (QWidget* front = group->currentWidget())
      if (auto tab = tab_of(front)) out.push_back(*tab);
  return out;
}

std::optional<app::TabRef> Workspace::followed_terminal_tab() const {
  const auto visible = visible_tab_keys();
  if (followed_ && std::find(visible.begin(), visible.end(), *followed_) != visible.end()) return followed_;
  for (const auto& tab : visible)
    if (tab.kind == app::TabKind::RemoteTerminal || tab.kind == app::TabKind::LocalTerminal) return tab;
  return std::nullopt;
}

void Workspace::on_dock_changed() {
  // The terminal in front of the group that holds the focus is the one followed.
  QWidget* focused = focusWidget();
  for (TabGroup* group : dock_->groups()) {
    QWidget* front = group->currentWidget();
    if (front && focused && front->isAncestorOf(focused))
      if (auto tab = tab_of(front)) followed_ = tab;
  }
}

}  // namespace korvane::workspace

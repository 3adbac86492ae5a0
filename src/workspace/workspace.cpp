// The terminal headers come before any Qt header: the engine has a method named like a
// Qt keyword macro.
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/workspace.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "app/actions/action.h"
#include "base/text.h"
#include "host/host_panel.h"
#include "host/links.h"
#include "hosts/target/connection_target.h"
#include "shared/tabs.h"
#include "ui/element_id.h"
#include "workspace/action_routes.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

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
  // The hosts panel stands beside the dock until the left sidebar takes it in.
  auto* split = new QSplitter(Qt::Horizontal, this);
  host_panel_ = new host::HostPanel(parts_.hosts, split);
  dock_ = new DockArea(split);
  split->addWidget(host_panel_);
  split->addWidget(dock_);
  split->setStretchFactor(1, 1);
  split->setSizes({280, 1000});
  layout->addWidget(split);
  dock_->on_layout_changed = [this] { on_dock_changed(); };
  install_workspace_actions(*this);
}

Workspace::~Workspace() { dock_->on_layout_changed = nullptr; }

void Workspace::place(QWidget* panel, std::function<QWidget*(QWidget*)> title, QWidget* focus, TabGroup* group) {
  dock_->add_panel(panel, std::move(title), group);
  focus->setFocus();
}

void Workspace::open_terminal_tab(hosts::Id host_id, TabGroup* group) {
  const hosts::Host* host = parts_.hosts->find_host(host_id);
  if (!host) return;
  // Telnet and serial terminals come with their providers; until then only SSH opens.
  auto plan = hosts::ssh_target_of(parts_.hosts->data(), *host);
  if (!plan) return;
  const std::uint64_t key = next_terminal_++;
  auto factory = parts_.providers.ssh->factory_for(std::move(*plan), std::make_shared<ssh::TypedSecretCache>());
  auto* panel = new terminal::TerminalPanel(key, remote_host_of(*host), std::move(factory), std::nullopt,
                                            parts_.context);
  panel->presence = [hosts = std::weak_ptr(parts_.hosts), host_id] {
    auto store = hosts.lock();
    const hosts::Host* now = store ? store->find_host(host_id) : nullptr;
    return terminal::RemoteHostPresence{now != nullptr, now && now->is_ssh(), store && store->is_saved_host(host_id)};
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
  if (!link.url.empty() && !link.session) {
    auto target = host::parse_host_link(link.url);
    if (target && !target->sftp) {
      if (auto id = host::add_link_host(*parts_.hosts, *target)) {
        open_terminal_tab(*id);
        return;
      }
    }
  }
  // sftp:// links and session files wait for the file explorer and the session reader.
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
  std::optional<hosts::Id> host;
  if (auto front = followed_terminal_tab(); front && front->kind == app::TabKind::RemoteTerminal)
    if (auto* panel = terminal_panel(front->id)) host = panel->host().id;
  host_panel_->set_active_host(host, host && parts_.hosts->is_saved_host(*host));
}

}  // namespace korvane::workspace

#include "docker/docker_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "docker/docker_rows.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "shared/tabs.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::docker {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

constexpr std::chrono::milliseconds kRetry = 2s;

std::string_view tab_key_of(DockerTab tab) {
  static constexpr std::string_view kKeys[] = {"docker.tab.containers", "docker.tab.volumes", "docker.tab.images",
                                               "docker.tab.networks"};
  return kKeys[static_cast<std::size_t>(tab)];
}

std::string_view empty_key_of(DockerTab tab) {
  static constexpr std::string_view kKeys[] = {"docker.panel.no_containers", "docker.panel.no_volumes",
                                               "docker.panel.no_images", "docker.panel.no_networks"};
  return kKeys[static_cast<std::size_t>(tab)];
}

bool danger(const DockerNote& note) {
  return note.kind == DockerMessage::Unreachable || note.kind == DockerMessage::ReadFailed ||
         note.kind == DockerMessage::TooLarge;
}

}  // namespace

std::optional<DockerVersions> known_versions(const DockerReading& reading, std::uint64_t session) {
  if (session == 0 || reading.versions_session != session || !reading.inventory) return std::nullopt;
  return DockerVersions{reading.inventory->version, reading.inventory->compose};
}

std::string refresh_command(const std::optional<DockerVersions>& known) {
  return known ? lists_command() : listing_command();
}

std::optional<DockerListing> read_docker_output(const terminal::ExecOutput& output,
                                                const std::optional<DockerVersions>& known) {
  if (output.cut) return std::nullopt;
  return parse_docker_output(tool_panel::output_text(output), known);
}

void file_docker_listing(DockerReading& reading, ParsedDocker parsed, std::uint64_t session) {
  reading.versions_session = 0;
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    reading.message = DockerNote{DockerMessage::NotConnected, {}};
    return;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    reading.message = DockerNote{DockerMessage::ReadFailed, std::move(error->text)};
    return;
  }
  auto& read = std::get<std::optional<DockerListing>>(parsed);
  if (!read) {
    reading.message = DockerNote{DockerMessage::TooLarge, {}};
    return;
  }
  auto& listing = *read;
  if (auto* inventory = std::get_if<DockerInventory>(&listing)) {
    reading.message.reset();
    reading.inventory = std::make_shared<const DockerInventory>(std::move(*inventory));
    reading.versions_session = session;
  } else if (const auto* failed = std::get_if<listing::Failed>(&listing)) {
    reading.message = DockerNote{DockerMessage::Unreachable, failed->text};
  } else if (std::holds_alternative<listing::Missing>(listing)) {
    reading.message = DockerNote{DockerMessage::NotInstalled, {}};
  } else {
    reading.message = DockerNote{DockerMessage::UnsupportedHost, {}};
  }
}

QString message_text(const DockerNote& note) {
  switch (note.kind) {
    case DockerMessage::NotConnected: return i18n::localize("docker.panel.not_connected");
    case DockerMessage::NotInstalled: return i18n::localize("docker.panel.missing");
    case DockerMessage::UnsupportedHost: return i18n::localize("docker.panel.unsupported");
    case DockerMessage::Unreachable: return i18n::localize("docker.panel.unreachable", {{"error", note.text}});
    case DockerMessage::ReadFailed: return i18n::localize("tools.read_failed", {{"error", note.text}});
    case DockerMessage::TooLarge: break;
  }
  return i18n::localize("docker.panel.too_large");
}

DockerPanel::DockerPanel(QWidget* parent) : QWidget(parent) {
  shared::install_kit();
  ui::set_element_id(this, "docker");
  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  frame_ = tool_panel::make_list_frame("docker", column, this, 0.75, [this] {
    if (!loading_) ui::dispatch_action(this, app::action_value(ActionId::RefreshDocker));
  });
  frame_.header.layout->setSpacing(s.px(0.5));
  auto* list = frame_.list;

  auto* tab_box = new QWidget(frame_.list_part);
  ui::set_element_id(tab_box, "docker-tabs");
  auto* tab_line = new QVBoxLayout(tab_box);
  tab_line->setContentsMargins(0, 0, 0, 0);
  tabs_ = new shared::TabBar("docker-tab-bar", tab_box);
  for (std::size_t t = 0; t < kDockerTabCount; ++t) tabs_->add_tab(QString());
  // Four tabs and their counts stay in sight: the row asks for their whole width rather
  // than hide one behind scroll arrows.
  tabs_->setUsesScrollButtons(false);
  connect(tabs_, &QTabBar::currentChanged, this,
          [this](int index) { select_tab(static_cast<DockerTab>(std::clamp(index, 0, 3))); });
  tab_line->addWidget(tabs_);
  list->addWidget(tab_box);

  list_box_ = new tool_panel::RowList("docker-list", "docker-rows", "docker-empty", frame_.list_part);
  list_box_->setObjectName("docker-list-box");
  list_box_->setStyleSheet(
      QString("#docker-list-box { border-top: 1px solid %1; }").arg(s.color("border").name(QColor::HexArgb)));
  rows_ = list_box_->rows();
  model_ = new DockerListModel(rows_);
  rows_->setModel(model_);
  rows_->setItemDelegate(new DockerRowDelegate(rows_));
  new tool_panel::RowPointer(
      rows_, [this](const QPoint& pos) { return click_at(pos); },
      [this](const QModelIndex& index, const QPoint& global) {
        if (index.isValid()) open_menu(global, index.row());
      });
  rows_->on_activate([this](int row) {
    if (const auto action = model_->row_action(row)) ui::dispatch_action(this, *action);
  });
  empty_ = list_box_->empty();
  empty_->setWordWrap(true);
  list->addWidget(list_box_, 1);
  column->addWidget(frame_.list_part, 1);
  column->addStretch(0);

  setFocusProxy(rows_);
  render();
}

void DockerPanel::set_docker_target(std::optional<PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  if (!(target == target_)) reset_list_ = true;
  target_ = std::move(target);
  shown_ = shown;
  refresh();
}

void DockerPanel::refresh() {
  reads_.restart();
  loading_ = false;
  if (target_ && shown_) {
    loading_ = true;
    read();
  }
  render();
}

void DockerPanel::connected(const app::TabRef& tab) {
  if (target_ && target_->tab == tab) refresh();
}

void DockerPanel::read() {
  if (!target_) return;
  const TabKey key = tool_panel::tab_key(target_->tab);
  const std::uint64_t session = target_->port->session();
  const auto* reading = readings_.find(key);
  auto known = reading ? known_versions(*reading, session) : std::nullopt;
  reads_.read_parsed(
      target_->port->run(refresh_command(known)),
      [known](const terminal::ExecOutput& output) { return read_docker_output(output, known); },
      [this, key, session](ParsedDocker parsed) { apply(key, session, std::move(parsed)); });
}

void DockerPanel::apply(const TabKey& key, std::uint64_t session, ParsedDocker parsed) {
  // Only a terminal that cannot run commands yet is tried again.
  const bool again = std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed);
  file_docker_listing(readings_.at(key), std::move(parsed), session);
  loading_ = false;
  render();
  if (again) reads_.after(kRetry, [this] { read(); });
}

void DockerPanel::forget_terminal(const app::TabRef& tab) {
  readings_.forget(tab);
}

void DockerPanel::select_tab(DockerTab tab) {
  if (tabs_->currentIndex() != int(tab)) tabs_->setCurrentIndex(int(tab));
  if (tab == tab_) return;
  tab_ = tab;
  reset_list_ = true;
  render();
}

bool DockerPanel::is_project_expanded(const ComposeProject& project) const {
  const auto found = expanded_projects_.find(project.name);
  return found != expanded_projects_.end() ? found->second : default_expanded(project);
}

void DockerPanel::toggle_project(const std::string& name) {
  bool open = true;
  if (const auto* reading = current_reading(); reading && reading->inventory)
    for (const auto& p : reading->inventory->projects)
      if (p.name == name) open = !is_project_expanded(p);
  expanded_projects_[name] = open;
  render();
}

void DockerPanel::begin_pending(const std::vector<std::string>& ids, ContainerCommand command) {
  for (const auto& id : ids) pending_[id] = command;
  model_->set_pending(pending_);
}

void DockerPanel::end_pending(const std::vector<std::string>& ids) {
  for (const auto& id : ids) pending_.erase(id);
  model_->set_pending(pending_);
}

const DockerReading* DockerPanel::current_reading() const {
  return readings_.current(target_);
}

std::optional<DockerContainer> DockerPanel::find_container(std::string_view id) const {
  const auto* reading = current_reading();
  if (!reading || !reading->inventory) return std::nullopt;
  for (const auto& c : reading->inventory->containers)
    if (c.id == id) return c;
  return std::nullopt;
}

std::optional<DockerObjectRow> DockerPanel::find_object_row(DockerObjectKind kind, std::string_view id) const {
  const auto* reading = current_reading();
  if (!reading || !reading->inventory) return std::nullopt;
  const auto& inv = *reading->inventory;
  switch (kind) {
    case DockerObjectKind::Image:
      for (const auto& i : inv.images)
        if (i.name == id) return image_row(i);
      break;
    case DockerObjectKind::Volume:
      for (const auto& v : inv.volumes)
        if (v.name == id) return volume_row(v);
      break;
    case DockerObjectKind::Network:
      for (const auto& n : inv.networks)
        if (n.id == id) return network_row(n);
      break;
    case DockerObjectKind::Container: break;
  }
  return std::nullopt;
}

void DockerPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void DockerPanel::retranslate() {
  frame_.header.refresh->set_tooltip(i18n::localize("tools.refresh"));
  render();
}

void DockerPanel::render() {
  const auto* reading = current_reading();
  const auto* note = reading && reading->message ? &*reading->message : nullptr;
  const bool failed = note && note->kind == DockerMessage::ReadFailed;
  const auto faces = tool_panel::faces_of(reading && reading->inventory, note != nullptr, failed);
  tool_panel::show_faces(frame_, faces, failed, loading_, note ? message_text(*note) : QString(),
                         note && danger(*note) ? "danger" : "muted");
  frame_.header.refresh->setEnabled(!loading_);
  if (!faces.listing) return;
  tool_panel::set_summary(frame_.header, shared::remote_text(summary_text(*reading->inventory)));
  render_list();
}

void DockerPanel::render_list() {
  const auto* reading = current_reading();
  if (!reading || !reading->inventory) return;
  const auto& inv = *reading->inventory;
  for (std::size_t t = 0; t < kDockerTabCount; ++t) {
    const auto tab = static_cast<DockerTab>(t);
    const QString label = i18n::localize(tab_key_of(tab));
    tabs_->setTabText(int(t), label + " " + QString::number(tab_count(inv, tab)));
    tabs_->setAccessibleTabName(int(t), label + " " + QString::number(tab_count(inv, tab)));
  }
  auto items = list_items(inv, tab_, [this](const ComposeProject& p) { return is_project_expanded(p); });
  const bool same = !reset_list_ && items == items_ && model_->inventory() == reading->inventory.get();
  if (!same) {
    // Keep the row under the keyboard and the scroll place unless the list starts over.
    const int current = rows_->currentIndex().row();
    const int scroll = rows_->verticalScrollBar() ? rows_->verticalScrollBar()->value() : 0;
    model_->set_rows(reading->inventory, list_rows(inv, items));
    if (reset_list_) {
      rows_->scrollToTop();
    } else {
      if (current >= 0 && current < model_->rowCount()) rows_->setCurrentIndex(model_->index(current));
      rows_->verticalScrollBar()->setValue(scroll);
    }
    reset_list_ = false;
  }
  items_ = std::move(items);
  empty_->setText(i18n::localize(empty_key_of(tab_)));
  list_box_->show_rows(!items_.empty());
}

bool DockerPanel::click_at(const QPoint& pos) {
  const QModelIndex index = rows_->indexAt(pos);
  if (!model_->row_at(index.row())) return false;
  rows_->setCurrentIndex(index);
  for (const auto& button : model_->buttons(index.row(), rows_->visualRect(index)))
    if (button.rect.contains(pos)) {
      // A disabled button takes the click and does nothing.
      if (button.enabled) ui::dispatch_action(this, button.action);
      return true;
    }
  if (const auto action = model_->row_action(index.row())) ui::dispatch_action(this, *action);
  return true;
}

void DockerPanel::open_menu(const QPoint& global, int row) {
  const auto buttons = model_->buttons(row, {});
  const auto body = model_->row_action(row);
  if (buttons.empty() && !body) return;
  auto* menu = new shared::Menu("docker-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The row's own action first, then its buttons: the keyboard reaches every one.
  const auto* entry = model_->row_at(row);
  if (body && entry && entry->item.kind != DockerListItem::Kind::ContainerRow) {
    const bool project = entry->item.kind == DockerListItem::Kind::ProjectRow;
    const auto action = *body;
    menu->add_item("docker-menu-open", i18n::localize(project ? "docker.project.toggle" : "tools.menu.details"),
                   [this, action] { ui::dispatch_action(this, action); });
    menu->actions().back()->setIcon(shared::kit_icon(project ? "icons/chevron-down.svg" : "icons/info.svg"));
  }
  for (const auto& button : buttons) {
    const auto action = button.action;
    menu->add_item("docker-menu-" + button.id, button.tooltip, [this, action] { ui::dispatch_action(this, action); });
    menu->actions().back()->setIcon(shared::kit_icon(button.icon));
    menu->actions().back()->setEnabled(button.enabled);
  }
  menu->popup(global);
}

}  // namespace korvane::docker

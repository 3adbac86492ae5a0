#include "services/service_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "services/service_rows.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "shared/tabs.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::services {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

constexpr std::chrono::milliseconds kRetry = 2s;

app::ServiceOperation operation_of(ServiceCommand command) {
  return static_cast<app::ServiceOperation>(static_cast<std::uint8_t>(command));
}

QString system_state_text(const ServiceSnapshot& snapshot) {
  QStringList parts;
  if (snapshot.version) parts << shared::remote_text(*snapshot.version);
  if (snapshot.system_state) {
    const std::string key = "services.system." + *snapshot.system_state;
    parts << (i18n::has_translation(key) ? i18n::localize(key) : shared::remote_text(*snapshot.system_state));
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace

void apply_services_probe(ServiceTerminalState& state, ParsedServices parsed) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    state.status = list_status::NotConnected{};
  } else if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    state.status = list_status::ReadFailed{std::move(error->text)};
  } else {
    auto& read = std::get<0>(parsed);
    if (auto* unsupported = std::get_if<ServicesUnsupported>(&read)) {
      state.status = list_status::Unsupported{std::move(unsupported->system)};
    } else {
      state.status.reset();
      state.snapshot = std::make_shared<const ServiceSnapshot>(std::move(std::get<ServiceSnapshot>(read)));
    }
  }
}

QString status_text(const ServiceListStatus& status) {
  if (std::holds_alternative<list_status::NotConnected>(status)) return i18n::localize("services.panel.not_connected");
  if (const auto* u = std::get_if<list_status::Unsupported>(&status))
    return QString::fromStdString(unsupported_text(ServicesUnsupported{u->system}));
  return i18n::localize("tools.read_failed", {{"error", std::get<list_status::ReadFailed>(status).error}});
}

ServicePanel::ServicePanel(QWidget* parent) : QWidget(parent) {
  shared::install_kit();
  ui::set_element_id(this, "services");
  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  frame_ = tool_panel::make_list_frame("services", column, this, 0.5, [this] {
    ui::dispatch_action(this, app::action_value(ActionId::RefreshServices));
  });
  auto* list = frame_.list;

  search_ = new shared::TextInput("services-search", i18n::localize("services.panel.search"), frame_.list_part);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  search_->on_change([this](const QString& text) {
    query_ = text;
    render_list();
    rows_->scrollToTop();
  });
  auto* search_row = new QHBoxLayout;
  search_row->setContentsMargins(s.px(0.75), 0, s.px(0.75), 0);
  search_row->addWidget(search_);
  list->addLayout(search_row);

  tabs_ = new shared::TabBar("services-filters", frame_.list_part);
  for (std::size_t f = 0; f < kFilterCount; ++f) {
    tabs_->add_tab(QString());
    auto* count =
        tool_panel::wrapped_text_label("services-filter-count:" + std::to_string(f), "xsmall", "muted", tabs_);
    tabs_->setTabButton(int(f), QTabBar::RightSide, count);
    tab_counts_.push_back(count);
  }
  connect(tabs_, &QTabBar::currentChanged, this,
          [this](int index) { set_service_filter(static_cast<ServiceFilter>(std::clamp(index, 0, 3))); });
  list->addWidget(tabs_);

  list_box_ = new tool_panel::RowList("services-list", "services-rows", "services-empty", frame_.list_part);
  rows_ = list_box_->rows();
  model_ = new ServiceListModel(rows_);
  rows_->setModel(model_);
  rows_->setItemDelegate(new ServiceRowDelegate(rows_));
  new tool_panel::RowPointer(
      rows_, [this](const QPoint& pos) { return click_at(pos); },
      [this](const QModelIndex& index, const QPoint& global) {
        // A copy: the menu acts on the unit as it was shown.
        if (const auto* unit = model_->unit_at(index.row())) open_menu(global, ServiceUnit(*unit));
      });
  rows_->on_activate([this](int row) {
    if (const auto* unit = model_->unit_at(row)) dispatch_show(unit->id);
  });
  empty_ = list_box_->empty();
  empty_->setWordWrap(true);
  list->addWidget(list_box_, 1);
  column->addWidget(frame_.list_part, 1);
  column->addStretch(0);

  setFocusProxy(search_);
  render();
}

void ServicePanel::set_service_target(std::optional<PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  const bool moved = target != target_;
  target_ = std::move(target);
  shown_ = shown;
  start_services_refresh();
  // Another terminal's list starts at its top.
  if (moved) rows_->scrollToTop();
}

void ServicePanel::start_services_refresh() {
  reads_.restart();
  refreshing_ = false;
  if (target_ && shown_) probe();
  render();
}

void ServicePanel::probe() {
  if (!target_) return;
  const TabKey key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(services_script());
  if (reply) {
    refreshing_ = true;
    render();
  }
  auto parse = [](std::string text) { return parse_services_probe(text); };
  reads_.read_parsed_text(std::move(reply), parse,
                          [this, key](ParsedServices parsed) { apply(key, std::move(parsed)); });
}

void ServicePanel::apply(const TabKey& key, ParsedServices parsed) {
  refreshing_ = false;
  // Only a terminal that cannot run commands yet is tried again.
  const bool again = std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed);
  apply_services_probe(states_.at(key), std::move(parsed));
  render();
  if (again) reads_.after(kRetry, [this] { probe(); });
}

void ServicePanel::forget_terminal(const app::TabRef& tab) {
  states_.forget(tab);
}

void ServicePanel::set_service_filter(ServiceFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  if (tabs_->currentIndex() != int(filter)) tabs_->setCurrentIndex(int(filter));
  render_list();
  rows_->scrollToTop();
}

const ServiceTerminalState* ServicePanel::current_state() const {
  return states_.current(target_);
}

std::optional<ServiceUnit> ServicePanel::find_service_unit(std::string_view name) const {
  const auto* state = current_state();
  if (!state || !state->snapshot) return std::nullopt;
  for (const auto& unit : state->snapshot->units)
    if (unit.id == name) return unit;
  return std::nullopt;
}

void ServicePanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void ServicePanel::retranslate() {
  search_->setPlaceholderText(i18n::localize("services.panel.search"));
  frame_.header.refresh->set_tooltip(i18n::localize("tools.refresh"));
  render();
}

void ServicePanel::render() {
  const auto* state = current_state();
  const auto* status = state && state->status ? &*state->status : nullptr;
  const bool failed = status && std::holds_alternative<list_status::ReadFailed>(*status);
  const auto faces = tool_panel::faces_of(state && state->snapshot, status != nullptr, failed);
  tool_panel::show_faces(frame_, faces, failed, refreshing_, status ? status_text(*status) : QString(),
                         failed ? "danger" : "muted");
  if (!faces.listing) return;
  tool_panel::set_summary(frame_.header, system_state_text(*state->snapshot));
  shared::set_tone(frame_.header.summary, state->snapshot->system_state == "degraded" ? "warning" : "muted");
  render_list();
}

void ServicePanel::render_list() {
  const auto* state = current_state();
  if (!state || !state->snapshot) return;
  const auto& units = state->snapshot->units;
  const std::string needle = search_needle(query_.toStdString());
  const auto counts = filter_counts(units, needle);
  for (std::size_t f = 0; f < kFilterCount; ++f) {
    const QString label = i18n::localize(service_filter_key(static_cast<ServiceFilter>(f)));
    tabs_->setTabText(int(f), label);
    tab_counts_[f]->setText(QString::number(counts[f]));
    tabs_->setAccessibleTabName(int(f), label + " " + QString::number(counts[f]));
  }
  // The same rows keep their place and the row under the keyboard; other rows start at the top.
  std::optional<std::string> current;
  if (const auto* unit = model_->unit_at(rows_->currentIndex().row())) current = unit->id;
  auto entries = list_entries(units, filter_, needle);
  const bool empty = entries.empty();
  const bool same = entries == last_entries_;
  last_entries_ = entries;
  const int scrolled = rows_->verticalScrollBar()->value();
  model_->set_rows(state->snapshot, std::move(entries));
  if (same && current) {
    tool_panel::reselect(*rows_, model_->rowCount(), [&](int row) {
      const auto* unit = model_->unit_at(row);
      return unit && unit->id == *current;
    });
    rows_->verticalScrollBar()->setValue(scrolled);
  } else if (!same) {
    rows_->scrollToTop();
  }
  // Whatever the filter: a search that finds nothing, or nothing to find.
  empty_->setText(i18n::localize(needle.empty() ? "services.panel.empty" : "services.panel.no_match"));
  list_box_->show_rows(!empty);
}

void ServicePanel::dispatch_show(const std::string& id) {
  ui::dispatch_action(this, app::action_value(ActionId::ShowService, app::Text{id}));
}

void ServicePanel::dispatch_command(const std::string& id, ServiceCommand command) {
  ui::dispatch_action(this,
                      app::action_value(ActionId::ControlService, app::ServiceControl{id, operation_of(command)}));
}

void ServicePanel::open_menu(const QPoint& global, const ServiceUnit& unit) {
  auto* menu = new shared::Menu("services-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const std::string id = unit.id;
  menu->add_item("services-menu-details", i18n::localize("tools.menu.details"), [this, id] { dispatch_show(id); });
  menu->actions().back()->setIcon(shared::kit_icon("icons/info.svg"));
  menu->add_separator_once();
  const auto add = [&](ServiceCommand command) {
    menu->add_item("services-menu-" + std::string(service_command_verb(command)),
                   QString::fromStdString(service_command_label(command)),
                   [this, id, command] { dispatch_command(id, command); });
    menu->actions().back()->setIcon(shared::kit_icon(command_icon(command)));
  };
  for (const auto command : state_commands(unit.active)) add(command);
  // The boot setting stands apart from what runs now.
  if (const auto boot = boot_command(unit.unit_file_state)) {
    menu->add_separator_once();
    add(*boot);
  }
  menu->popup(global);
}

bool ServicePanel::click_at(const QPoint& pos) {
  const QModelIndex index = rows_->indexAt(pos);
  const auto* unit = model_->unit_at(index.row());
  if (!unit) return false;
  rows_->setCurrentIndex(index);
  for (const auto& button : ServiceRowDelegate::buttons(*unit, rows_->visualRect(index)))
    if (button.rect.contains(pos)) {
      if (button.command)
        dispatch_command(unit->id, *button.command);
      else
        dispatch_show(unit->id);
      return true;
    }
  dispatch_show(unit->id);
  return true;
}

}  // namespace korvane::services

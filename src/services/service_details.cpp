#include "services/service_details.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "services/list_rows.h"
#include "services/service_rows.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "shared/tabs.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/reply_for.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::services {
namespace {

QLabel* label_of(const QString& text, std::string_view size, std::string_view tone) {
  auto* label = shared::plain_label(text);
  shared::set_text_size(label, size);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

// "service-field:" and the key's last part.
std::string field_id(std::string_view key) {
  const auto dot = key.rfind('.');
  return "service-field:" + std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
}

QWidget* field_row(const StatusField& field) {
  const auto& s = shared::kit_style();
  auto* row = new QWidget;
  ui::set_element_id(row, field_id(field.key));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, s.px(0.5), 0, s.px(0.5));
  line->setSpacing(s.px(0.75));
  auto* label = label_of(i18n::localize(field.key), "small", "muted");
  label->setFixedWidth(s.px(8.5));
  auto* value = label_of(shared::remote_text(field.value), "small", "");
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value->setToolTip(shared::plain_tooltip(value->text()));
  line->addWidget(label);
  line->addWidget(value, 1);
  row->setAccessibleName(label->text() + ": " + value->text());
  return row;
}

// The label of the state the dialog knows best: the status read, else the list's.
QString active_label(const ServiceUnit& unit, const StatusState& status) {
  if (const auto* loaded = std::get_if<details_state::Loaded>(&status))
    return QString::fromStdString(active_state_label(parse_active_state(loaded->status.active_state)));
  return QString::fromStdString(active_state_label(unit.active));
}

UnitActiveState active_of(const ServiceUnit& unit, const StatusState& status) {
  if (const auto* loaded = std::get_if<details_state::Loaded>(&status))
    return parse_active_state(loaded->status.active_state);
  return unit.active;
}

std::string boot_state_of(const ServiceUnit& unit, const StatusState& status) {
  if (const auto* loaded = std::get_if<details_state::Loaded>(&status)) return loaded->status.unit_file_state;
  return unit.unit_file_state;
}

// Start and Stop stand out, each in a colour of its own; the rest share a plainer look.
shared::ButtonVariant command_variant(ServiceCommand command) {
  if (command == ServiceCommand::Start) return shared::ButtonVariant::Primary;
  if (command == ServiceCommand::Stop) return shared::ButtonVariant::Danger;
  return shared::ButtonVariant::Outline;
}

// In the state's colour, as the list row draws it.
shared::BadgeVariant state_badge(UnitActiveState state) {
  return shared::BadgeVariant::tinted(active_state_tone(state));
}

}  // namespace

ServiceDetailsView::ServiceDetailsView(ServiceUnit unit, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                       QWidget* dispatcher, QWidget* parent)
    : QWidget(parent), unit_(std::move(unit)), terminal_(std::move(terminal)), dispatcher_(dispatcher) {
  const auto& s = shared::kit_style();
  ui::set_element_id(this, "service-details");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.75));

  title_block_ = new QWidget(this);
  ui::set_element_id(title_block_, "service-title");
  auto* head = new QVBoxLayout(title_block_);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(s.px(0.25));
  auto* first = new QHBoxLayout;
  first->setSpacing(s.px(0.5));
  auto* name = new shared::ElidedLabel("service-name", shared::remote_text(unit_.id), title_block_);
  shared::set_text_size(name, "title");
  // The name takes its own width, and gives all of it up when the badge needs the room.
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  first->addWidget(name, 0, Qt::AlignVCenter);
  badge_ = new shared::Badge("service-state-badge", QString(), shared::BadgeVariant::Neutral, title_block_);
  first->addWidget(badge_, 0, Qt::AlignVCenter);
  first->addStretch(1);
  head->addLayout(first);
  state_ = tool_panel::wrapped_text_label("service-state", "small", "muted", nullptr);
  head->addWidget(state_);
  column->addWidget(title_block_);

  auto* tab_row = new QWidget(this);
  ui::set_element_id(tab_row, "service-tabs");
  auto* tab_line = new QHBoxLayout(tab_row);
  tab_line->setContentsMargins(0, 0, 0, 0);
  tabs_ = new shared::TabBar("service-tab-bar", tab_row);
  tabs_->add_tab(i18n::localize("services.details.tab_status"));
  tabs_->add_tab(i18n::localize("services.details.tab_journal"));
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { choose_tab(index); });
  copy_ = new shared::Button("service-copy-journal", i18n::localize("services.details.copy_journal"),
                             shared::ButtonVariant::Ghost, tab_row);
  copy_->set_size(shared::ButtonSize::Small);
  copy_->set_icon("icons/copy.svg");
  copy_->on_click([this] {
    if (const auto* journal = std::get_if<details_state::Journal>(&journal_))
      QGuiApplication::clipboard()->setText(QString::fromStdString(journal->text));
  });
  tab_line->addWidget(tabs_);
  tab_line->addStretch(1);
  tab_line->addWidget(copy_);
  column->addWidget(tab_row);

  auto* page_box = new QWidget(this);
  pages_ = new QStackedLayout(page_box);
  reading_ = new shared::ReadingRow("service-status-reading", 2, page_box);
  message_ = tool_panel::wrapped_text_label("", "small", "muted", nullptr);
  message_->setContentsMargins(0, s.px(2), 0, s.px(2));
  message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  fields_ = new QWidget(page_box);
  ui::set_element_id(fields_, "service-status");
  journal_text_ = new QPlainTextEdit(page_box);
  ui::set_element_id(journal_text_, "service-journal");
  journal_text_->setReadOnly(true);
  journal_text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(s.mono_family);
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(s.px(0.75));
  journal_text_->setFont(mono);
  journal_text_->setFixedHeight(s.px(20));
  for (QWidget* page : {static_cast<QWidget*>(reading_), static_cast<QWidget*>(message_), fields_,
                        static_cast<QWidget*>(journal_text_)})
    pages_->addWidget(page);
  column->addWidget(page_box, 1);
  // The commands stand at the foot, as a dialog's buttons do.
  buttons_ = new QWidget(this);
  ui::set_element_id(buttons_, "service-dialog-footer");
  auto* buttons = new QHBoxLayout(buttons_);
  buttons->setContentsMargins(0, s.px(0.5), 0, 0);
  buttons->setSpacing(s.px(0.5));
  column->addWidget(buttons_);

  read(status_command(unit_.id),
       [](ServiceDetailsView& view, terminal::ExecOutcome outcome) { view.set_status(status_outcome(outcome)); });
  render();
}

QWidget* ServiceDetailsView::take_title_block() {
  layout()->removeWidget(title_block_);
  return title_block_;
}

void ServiceDetailsView::read(std::optional<std::string> command,
                              std::function<void(ServiceDetailsView&, terminal::ExecOutcome)> done) {
  std::optional<terminal::ReplyReceiver<terminal::ExecReply>> reply;
  if (command && terminal_) reply = terminal_->run(std::move(*command));
  QPointer<ServiceDetailsView> self(this);
  if (!reply) {
    // This runs after the constructor, as a reply would come.
    QTimer::singleShot(0, this, [self, done] {
      if (self) done(*self, terminal::exec_outcome::NoAnswer{});
    });
    return;
  }
  tool_panel::read_output_for(this, std::move(reply), [self, done](terminal::ExecOutcome outcome) {
    if (self) done(*self, std::move(outcome));
  });
}

void ServiceDetailsView::choose_tab(int tab) {
  if (tabs_->currentIndex() != tab) tabs_->setCurrentIndex(tab);
  if (tab == 1 && std::holds_alternative<std::monostate>(journal_)) {
    journal_ = details_state::Reading{};
    read(journal_command(unit_.id),
         [](ServiceDetailsView& view, terminal::ExecOutcome outcome) { view.set_journal(journal_outcome(outcome)); });
  }
  render();
}

void ServiceDetailsView::set_status(StatusState status) {
  status_ = std::move(status);
  render();
}

void ServiceDetailsView::set_journal(JournalState journal) {
  journal_ = std::move(journal);
  if (const auto* text = std::get_if<details_state::Journal>(&journal_)) {
    journal_text_->setPlainText(QString::fromStdString(text->text));
    journal_text_->verticalScrollBar()->setValue(journal_text_->verticalScrollBar()->maximum());
  }
  render();
}

void ServiceDetailsView::render_buttons() {
  auto* layout = static_cast<QHBoxLayout*>(buttons_->layout());
  while (auto* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addStretch(1);
  std::vector<ServiceCommand> commands;
  if (is_running(active_of(unit_, status_)))
    commands = {ServiceCommand::Stop, ServiceCommand::Restart};
  else
    commands = {ServiceCommand::Start};
  if (const auto boot = boot_command(boot_state_of(unit_, status_))) commands.push_back(*boot);
  for (const auto command : commands) {
    auto* button = new shared::Button("service-dialog-" + std::string(service_command_verb(command)),
                                      QString::fromStdString(service_command_label(command)), command_variant(command));
    button->set_icon(command_icon(command));
    button->on_click([this, command] {
      // The window goes first: its state would be stale once the command has run.
      const auto action = app::action_value(app::ActionId::ControlService,
                                            app::ServiceControl{unit_.id, app::ServiceOperation(command)});
      const QPointer<QWidget> dispatcher = dispatcher_;
      if (auto* dialog = dynamic_cast<shared::Dialog*>(window())) dialog->cancel_unguarded();
      if (dispatcher) ui::dispatch_action(dispatcher, action);
    });
    layout->addWidget(button);
    button->show();
  }
}

void ServiceDetailsView::render() {
  const auto* read = std::get_if<details_state::Loaded>(&status_);
  const std::string& description =
      read && !read->status.description.empty() ? read->status.description : unit_.description;
  badge_->set_text(active_label(unit_, status_));
  badge_->set_variant(state_badge(active_of(unit_, status_)));
  badge_->setAccessibleName(badge_->text());
  // An empty description keeps its line, so the title area does not jump when one is read.
  state_->setText(description.empty() ? QStringLiteral("\u200B") : shared::remote_text(description));
  state_->setAccessibleName(shared::remote_text(description));
  render_buttons();

  const bool journal_tab = tabs_->currentIndex() == 1;
  copy_->setVisible(journal_tab && std::holds_alternative<details_state::Journal>(journal_));
  const auto show_message = [this](std::string_view id, const std::string& text) {
    ui::set_element_id(message_, id);
    shared::set_plain_text(message_, QString::fromStdString(text));
    message_->setAccessibleName(message_->text());
    pages_->setCurrentWidget(message_);
  };
  if (journal_tab) {
    if (const auto* m = std::get_if<details_state::Message>(&journal_))
      show_message("service-journal-unknown", m->text);
    else if (std::holds_alternative<details_state::Journal>(journal_))
      pages_->setCurrentWidget(journal_text_);
    else {
      ui::set_element_id(reading_, "service-journal-reading");
      pages_->setCurrentWidget(reading_);
    }
    return;
  }
  if (const auto* m = std::get_if<details_state::Message>(&status_)) {
    show_message("service-status-unknown", m->text);
  } else if (const auto* loaded = std::get_if<details_state::Loaded>(&status_)) {
    if (!fields_->layout()) {
      const auto& s = shared::kit_style();
      auto* grid = new QGridLayout(fields_);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setHorizontalSpacing(s.px(2));
      grid->setVerticalSpacing(0);
      const auto fields = status_fields(loaded->status);
      for (std::size_t i = 0; i + 1 < fields.size(); ++i) grid->addWidget(field_row(fields[i]), int(i / 2), int(i % 2));
      grid->addWidget(field_row(fields.back()), int(fields.size() / 2), 0, 1, 2);
      grid->setColumnStretch(0, 1);
      grid->setColumnStretch(1, 1);
      grid->setRowStretch(int(fields.size() / 2) + 1, 1);
    }
    pages_->setCurrentWidget(fields_);
  } else {
    ui::set_element_id(reading_, "service-status-reading");
    pages_->setCurrentWidget(reading_);
  }
}

shared::Dialog* open_service_details(ServiceUnit unit, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                     QWidget* dispatcher, QWidget* window) {
  auto* dialog = new shared::Dialog("service-details-dialog", shared::remote_text(unit.id), window);
  auto* view = new ServiceDetailsView(std::move(unit), std::move(terminal), dispatcher);
  dialog->set_title_block(view->take_title_block());
  dialog->set_content(view);
  dialog->setFixedWidth(shared::kit_style().px(44));
  if (window) dialog->setMaximumHeight(window->height() * 9 / 10);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

}  // namespace korvane::services

#include "docker/details_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "docker/docker_rows.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/detail_row.h"
#include "shared/icon.h"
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

namespace korvane::docker {
namespace {

using app::ActionId;

QLabel* small_label(const QString& text, std::string_view tone) {
  auto* label = shared::plain_label(text);
  shared::set_text_size(label, "small");
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

QString label_text(const RowLabel& label) {
  return label.key ? i18n::localize(label.text) : QString::fromUtf8(label.text);
}

// A bordered box whose entries are divided by lines.
QWidget* rows_box(const std::vector<QWidget*>& entries) {
  const auto& s = shared::kit_style();
  auto* box = new QFrame;
  box->setObjectName("docker-rows-box");
  box->setStyleSheet(QString("#docker-rows-box { border: 1px solid %1; border-radius: %2px; }"
                             "#docker-divided { border-top: 1px solid %1; }")
                         .arg(s.color("border").name(QColor::HexArgb))
                         .arg(s.radius));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* wrap = new QFrame(box);
    if (i) wrap->setObjectName("docker-divided");
    auto* line = new QVBoxLayout(wrap);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(entries[i]);
    column->addWidget(wrap);
  }
  return box;
}

QWidget* section_widget(std::string_view kind, const DetailsSection& section) {
  const auto& s = shared::kit_style();
  auto* part = new QWidget;
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.375));
  column->addWidget(small_label(i18n::localize(section.title), "muted"));
  const std::string prefix = std::string(kind) + "-" + std::string(section.id);
  const bool empty = section.content == SectionContent::Rows ? section.rows.empty() : section.texts.empty();
  if (empty) {
    auto* mark = small_label(QString::fromUtf8(std::string(kDash)), "muted");
    mark->setObjectName("docker-empty-mark");
    mark->setContentsMargins(s.px(0.75), s.px(0.5), s.px(0.75), s.px(0.5));
    mark->setStyleSheet(QString("#docker-empty-mark { border: 1px solid %1; border-radius: %2px; }")
                            .arg(s.color("border").name(QColor::HexArgb))
                            .arg(s.radius));
    column->addWidget(mark);
    return part;
  }
  std::vector<QWidget*> entries;
  switch (section.content) {
    case SectionContent::Rows:
      for (const auto& row : section.rows) {
        auto* entry = shared::render_detail_row(prefix + ":" + row_short_name(row.label), label_text(row.label),
                                                shared::remote_text(row.value));
        // An id or a path has no place to wrap: it is cut at the edge, whole in its tooltip.
        if (auto* value = entry->findChild<QLabel*>("value-cell")) {
          value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
          value->setToolTip(shared::plain_tooltip(value->text()));
        }
        entries.push_back(entry);
      }
      column->addWidget(rows_box(entries));
      break;
    case SectionContent::List:
      for (const auto& text : section.texts) {
        auto* entry = small_label(shared::remote_text(text), "");
        ui::set_element_id(entry, prefix + ":" + text);
        entry->setAccessibleName(entry->text());
        entry->setContentsMargins(s.px(0.75), s.px(0.5), s.px(0.75), s.px(0.5));
        entries.push_back(entry);
      }
      column->addWidget(rows_box(entries));
      break;
    case SectionContent::Lines: {
      QStringList lines;
      for (const auto& text : section.texts) lines << shared::remote_text(text);
      auto* block = shared::render_text_block(prefix, lines.join('\n'));
      auto* scroll = new QScrollArea;
      scroll->setWidget(block);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setMaximumHeight(s.px(12));
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      column->addWidget(scroll);
    }
  }
  return part;
}

// A scrolling page that holds the dialog's body below its fixed parts.
QScrollArea* scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

// Each button closes the dialog first, then dispatches from the workspace.
shared::Button* footer_button(std::string_view id, const QString& label, std::string_view icon,
                              shared::ButtonVariant variant, ui::ActionValue action, QPointer<QWidget> dispatcher,
                              QPointer<shared::Dialog> dialog) {
  auto* button = new shared::Button(id, label, variant);
  button->set_size(shared::ButtonSize::Small);
  button->set_icon(icon);
  button->on_click([action, dispatcher, dialog] {
    if (dialog) dialog->cancel();
    if (dispatcher) ui::dispatch_action(dispatcher, action);
  });
  return button;
}

shared::Dialog* dialog_for(std::string_view id, const QString& title, QWidget* window) {
  const auto& s = shared::kit_style();
  auto* dialog = new shared::Dialog(id, title, window);
  dialog->setFixedWidth(s.px(46));
  const int height = window ? window->height() : (QGuiApplication::primaryScreen()->availableSize().height());
  dialog->setMaximumHeight(int(height * 0.9));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

// The dialog's title: the name, cut with "…" where it does not fit, and its badge after it on
// the first line; the small muted line under them.
QWidget* title_block(std::string_view id, const QString& name, shared::Badge* badge, const QString& second) {
  const auto& s = shared::kit_style();
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.25));
  auto* first = new QHBoxLayout;
  first->setSpacing(s.px(0.5));
  auto* title = new shared::ElidedLabel(std::string(id) + "-name", name);
  shared::set_text_size(title, "title");
  // The name takes its own width, and gives all of it up when the badge needs the room.
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  first->addWidget(title, 0, Qt::AlignVCenter);
  if (badge) first->addWidget(badge, 0, Qt::AlignVCenter);
  first->addStretch(1);
  column->addLayout(first);
  auto* line = new shared::ElidedLabel(std::string(id) + "-detail", second);
  shared::set_text_size(line, "small");
  shared::set_tone(line, "muted");
  column->addWidget(line);
  return block;
}

QWidget* footer_row(const std::vector<shared::Button*>& buttons) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(shared::kit_style().px(0.5));
  line->addStretch(1);
  for (auto* b : buttons) line->addWidget(b);
  return row;
}

}  // namespace

QWidget* render_details_sections(std::string_view kind_name, const std::vector<DetailsSection>& sections) {
  auto* column_widget = new QWidget;
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(1));
  for (const auto& section : sections) column->addWidget(section_widget(kind_name, section));
  column->addStretch(1);
  return column_widget;
}

QWidget* render_message_placeholder(std::string_view element_id, const QString& text) {
  auto* label = tool_panel::wrapped_text_label(element_id, "small", "muted", nullptr);
  label->setText(text);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setAccessibleName(text);
  const int pad = shared::kit_style().px(2);
  label->setContentsMargins(0, pad, 0, pad);
  return label;
}

void run_details_query(QObject* owner, std::shared_ptr<tool_panel::TerminalPort> terminal,
                       std::optional<std::string> command, std::function<void(QueryResult)> done) {
  std::optional<terminal::ReplyReceiver<terminal::ExecReply>> reply;
  if (command && terminal) reply = terminal->run(std::move(*command));
  QPointer<QObject> self(owner);
  if (!reply) {
    // This runs after the constructor, as a reply would come.
    QTimer::singleShot(0, owner, [done] { done(not_connected()); });
    return;
  }
  tool_panel::read_output_for(owner, std::move(reply), [self, done](terminal::ExecOutcome outcome) {
    if (self) done(query_result(std::move(outcome)));
  });
}

ObjectDetailsView::ObjectDetailsView(DockerObjectRow row, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                     QWidget* parent)
    : QWidget(parent), row_(std::move(row)) {
  ui::set_element_id(this, "docker-details");
  setMinimumHeight(shared::kit_style().px(24));
  pages_ = new QStackedLayout(this);
  pages_->addWidget(new shared::ReadingRow("docker-details-reading", 2, this));
  QPointer<ObjectDetailsView> self(this);
  run_details_query(this, std::move(terminal), inspect_command(row_.kind, row_.id), [self](QueryResult result) {
    if (self) self->set_details(read_object_inspect(self->row_, result));
  });
}

void ObjectDetailsView::set_details(ObjectDetails details) {
  details_ = std::move(details);
  QWidget* body = nullptr;
  if (const auto* failure = std::get_if<QueryFailure>(&*details_))
    body = render_message_placeholder("docker-details-unknown", QString::fromUtf8(failure->text));
  else
    body = scrolling(
        render_details_sections(docker_kind_name(row_.kind), std::get<std::vector<DetailsSection>>(*details_)));
  pages_->addWidget(body);
  pages_->setCurrentWidget(body);
}

ContainerDetailsView::ContainerDetailsView(DockerContainer container,
                                           std::shared_ptr<tool_panel::TerminalPort> terminal, QWidget* parent)
    : QWidget(parent), container_(std::move(container)), terminal_(std::move(terminal)) {
  const auto& s = shared::kit_style();
  ui::set_element_id(this, "container-tabs");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.75));
  auto* tab_row = new QWidget(this);
  auto* tab_line = new QHBoxLayout(tab_row);
  tab_line->setContentsMargins(0, 0, 0, 0);
  tabs_ = new shared::TabBar("container-tab-bar", tab_row);
  tabs_->setExpanding(false);
  tabs_->add_tab(i18n::localize("docker.details.tab_details"));
  tabs_->add_tab(i18n::localize("docker.details.tab_logs"));
  tabs_->setTabIcon(0, shared::kit_icon("icons/info.svg"));
  tabs_->setTabIcon(1, shared::kit_icon("icons/file-text.svg"));
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { choose_tab(index); });
  copy_ = new shared::Button("container-copy-logs", i18n::localize("docker.details.copy_logs"),
                             shared::ButtonVariant::Ghost, tab_row);
  copy_->set_size(shared::ButtonSize::Small);
  copy_->set_icon("icons/copy.svg");
  copy_->on_click([this] {
    if (logs_ && std::holds_alternative<std::string>(*logs_))
      QGuiApplication::clipboard()->setText(QString::fromUtf8(std::get<std::string>(*logs_)));
  });
  tab_line->addWidget(tabs_);
  tab_line->addStretch(1);
  tab_line->addWidget(copy_);
  column->addWidget(tab_row);

  auto* page_box = new QWidget(this);
  page_box->setMinimumHeight(s.px(20));
  pages_ = new QStackedLayout(page_box);
  details_page_ = new QWidget(page_box);
  new QStackedLayout(details_page_);
  logs_page_ = new QWidget(page_box);
  new QStackedLayout(logs_page_);
  pages_->addWidget(details_page_);
  pages_->addWidget(logs_page_);
  static_cast<QStackedLayout*>(details_page_->layout())
      ->addWidget(new shared::ReadingRow("container-details-reading", 2, details_page_));
  static_cast<QStackedLayout*>(logs_page_->layout())
      ->addWidget(new shared::ReadingRow("container-output-reading", 2, logs_page_));
  logs_text_ = new QPlainTextEdit(logs_page_);
  ui::set_element_id(logs_text_, "container-output");
  logs_text_->setReadOnly(true);
  logs_text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(s.mono_family);
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(s.px(0.75));
  logs_text_->setFont(mono);
  logs_text_->setFixedHeight(s.px(20));
  static_cast<QStackedLayout*>(logs_page_->layout())->addWidget(logs_text_);
  column->addWidget(page_box, 1);

  QPointer<ContainerDetailsView> self(this);
  run_details_query(this, terminal_, inspect_command(DockerObjectKind::Container, container_.id),
                    [self](QueryResult result) {
                      if (self) self->set_details(read_container_inspect(result));
                    });
  render();
}

void ContainerDetailsView::choose_tab(int tab) {
  if (tabs_->currentIndex() != tab) tabs_->setCurrentIndex(tab);
  if (tab == 1 && !logs_asked_) {
    logs_asked_ = true;
    QPointer<ContainerDetailsView> self(this);
    run_details_query(this, terminal_, logs_command(container_.id), [self](QueryResult result) {
      if (self) self->set_logs(read_container_logs(result));
    });
  }
  render();
}

void ContainerDetailsView::set_details(std::variant<ContainerInspect, QueryFailure> details) {
  details_ = std::move(details);
  auto* pages = static_cast<QStackedLayout*>(details_page_->layout());
  QWidget* body = nullptr;
  if (const auto* failure = std::get_if<QueryFailure>(&*details_)) {
    body = render_message_placeholder("container-details-unknown", QString::fromUtf8(failure->text));
  } else {
    auto* sections = render_details_sections("container", container_sections(std::get<ContainerInspect>(*details_)));
    ui::set_element_id(sections, "container-details");
    body = scrolling(sections);
  }
  pages->addWidget(body);
  pages->setCurrentWidget(body);
  render();
}

void ContainerDetailsView::set_logs(std::variant<std::string, QueryFailure> logs) {
  logs_ = std::move(logs);
  auto* pages = static_cast<QStackedLayout*>(logs_page_->layout());
  if (const auto* failure = std::get_if<QueryFailure>(&*logs_)) {
    auto* body = render_message_placeholder("container-output-unknown", QString::fromUtf8(failure->text));
    pages->addWidget(body);
    pages->setCurrentWidget(body);
  } else {
    logs_text_->setPlainText(QString::fromUtf8(std::get<std::string>(*logs_)));
    logs_text_->verticalScrollBar()->setValue(logs_text_->verticalScrollBar()->maximum());
    pages->setCurrentWidget(logs_text_);
  }
  render();
}

void ContainerDetailsView::render() {
  const bool logs_tab = tabs_->currentIndex() == 1;
  pages_->setCurrentWidget(logs_tab ? logs_page_ : details_page_);
  copy_->setVisible(logs_tab && logs_ && std::holds_alternative<std::string>(*logs_));
}

shared::Dialog* open_object_details(DockerObjectRow row, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                    QWidget* dispatcher, QWidget* window) {
  const QString second = QString::fromUtf8(object_kind_label(row.kind)) + QStringLiteral(" \u00B7 ") +
                         shared::remote_text(row.detail_text);
  auto* dialog = dialog_for("docker-object-dialog", shared::remote_text(row.title), window);
  shared::Badge* badge = nullptr;
  if (row.badge)
    badge = new shared::Badge("docker-dialog-badge", QString::fromUtf8(*row.badge),
                              shared::BadgeVariant::tinted(row.badge_muted ? "muted" : "success"));
  dialog->set_title_block(title_block("docker-dialog", shared::remote_text(row.title), badge, second));
  QPointer<shared::Dialog> guard(dialog);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  const auto action = app::action_value(
      ActionId::RemoveDockerObject,
      app::DockerRemoval{app::DockerObjectKind(static_cast<std::uint8_t>(row.kind)), row.id, row.title});
  auto* remove = footer_button("docker-dialog-remove", i18n::localize("common.delete"), "icons/trash.svg",
                               shared::ButtonVariant::Outline, action, dispatcher, guard);
  if (row.delete_refusal) {
    remove->setEnabled(false);
    remove->setToolTip(shared::plain_tooltip(QString::fromUtf8(*row.delete_refusal)));
  }
  const auto refusal = row.delete_refusal;
  column->addWidget(new ObjectDetailsView(std::move(row), std::move(terminal)), 1);
  auto* footer = footer_row({remove});
  // A disabled button says why where the pointer cannot reach its tooltip.
  if (refusal) {
    auto* why = small_label(QString::fromUtf8(*refusal), "muted");
    static_cast<QHBoxLayout*>(footer->layout())->insertWidget(1, why);
  }
  column->addWidget(footer);
  dialog->set_content(content);
  dialog->show();
  return dialog;
}

shared::Dialog* open_container_details(DockerContainer container, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                       QWidget* dispatcher, QWidget* window) {
  auto* dialog = dialog_for("docker-container-dialog", shared::remote_text(container.name), window);
  dialog->set_title_block(
      title_block("container-dialog", shared::remote_text(container.name),
                  new shared::Badge("container-dialog-state", QString::fromUtf8(container_state_label(container.state)),
                                    shared::BadgeVariant::tinted(state_tone(container.state))),
                  shared::remote_text(container.image)));
  QPointer<shared::Dialog> guard(dialog);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  const bool active = is_active(container.state);
  std::vector<shared::Button*> buttons;
  const auto control = [&](ContainerCommand command, shared::ButtonVariant variant) {
    const auto action = app::action_value(
        ActionId::ControlContainers,
        app::ContainerControl{
            0, container.name, {container.id}, app::ContainerOperation(static_cast<std::uint8_t>(command))});
    buttons.push_back(footer_button("container-dialog-" + std::string(container_command_verb(command)),
                                    QString::fromUtf8(container_command_label(command)), command_icon(command), variant,
                                    action, dispatcher, guard));
  };
  control(active ? ContainerCommand::Stop : ContainerCommand::Start,
          active ? shared::ButtonVariant::Danger : shared::ButtonVariant::Primary);
  control(ContainerCommand::Restart, shared::ButtonVariant::Outline);
  if (!active)
    buttons.push_back(footer_button(
        "container-dialog-remove", i18n::localize("common.delete"), "icons/trash.svg", shared::ButtonVariant::Outline,
        app::action_value(ActionId::RemoveDockerObject,
                          app::DockerRemoval{app::DockerObjectKind::Container, container.id, container.name}),
        dispatcher, guard));
  column->addWidget(new ContainerDetailsView(std::move(container), std::move(terminal)), 1);
  column->addWidget(footer_row(buttons));
  dialog->set_content(content);
  dialog->show();
  return dialog;
}

}  // namespace korvane::docker

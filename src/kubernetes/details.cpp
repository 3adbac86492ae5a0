#include "kubernetes/details.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/format.h"
#include "kubernetes/status.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/detail_row.h"
#include "shared/dialog.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "shared/tabs.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

constexpr std::array<std::string_view, kKindCount> kKindWords{
    "Pod",          "Deployment", "StatefulSet", "DaemonSet",    "ReplicaSet", "Service", "Ingress",        "Job",
    "CronJob",      "PVC",        "Node",        "Namespace",    "ConfigMap",  "Secret",  "ServiceAccount", "PV",
    "StorageClass", "HPA",        "PDB",         "EndpointSlice"};

QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

shared::BadgeVariant badge_variant(std::uint8_t tone) {
  switch (tone) {
    case Healthy: return shared::BadgeVariant::Success;
    case Warning: return shared::BadgeVariant::Warning;
    case Error: return shared::BadgeVariant::Danger;
    default: return shared::BadgeVariant::Neutral;
  }
}

QString tab_label(DetailsTab tab) {
  switch (tab) {
    case DetailsTab::Details: return i18n::localize("k8s.details");
    case DetailsTab::Logs: return i18n::localize("k8s.logs");
    case DetailsTab::Commands: return i18n::localize("k8s.commands");
    case DetailsTab::Relationships: return i18n::localize("k8s.relations");
    case DetailsTab::Yaml: return QStringLiteral("YAML");
    case DetailsTab::Performance: return i18n::localize("k8s.performance");
  }
  return {};
}

QScrollArea* scroll_page(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Long values and command lines wrap; nothing hides off to the right.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

// A fresh column in `scroll`, the old one gone.
QVBoxLayout* fresh_column(QScrollArea* scroll, double gap_rem) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  const auto& s = shared::kit_style();
  column->setContentsMargins(0, s.px(0.5), s.px(0.25), s.px(0.5));
  column->setSpacing(s.px(gap_rem));
  delete scroll->takeWidget();
  scroll->setWidget(page);
  return column;
}

QLabel* note_label(const QString& text, std::string_view size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  shared::set_tone(label, "muted");
  shared::set_text_size(label, size);
  return label;
}

struct CommandEntry {
  std::string_view key;
  std::string line;
};

std::vector<CommandEntry> command_entries(std::string_view context, const ResourceRef& ref,
                                          const std::optional<Json>& object) {
  std::vector<CommandEntry> entries{{"k8s.command.describe", resource_command(context, ref, "describe")},
                                    {"k8s.command.yaml", resource_command(context, ref, "get", "-o yaml")}};
  if (ref.kind != ResourceKind::Pod) return entries;
  LogOptions options;
  if (ref.container) {
    options.container = *ref.container;
  } else if (object) {
    const auto names = container_names(*object);
    if (!names.empty()) options.container = names.front();
  }
  auto logs = logs_command(context, ref, options, false);
  auto follow = logs_command(context, ref, options, true);
  if (!logs || !follow) return entries;
  entries.push_back({"k8s.command.logs", std::move(*logs)});
  entries.push_back({"k8s.command.follow", std::move(*follow)});
  entries.push_back({"k8s.command.exec", kubectl_context_prefix(context) + " exec -it " + single_quote(ref.name) +
                                             " --namespace=" + single_quote(ref.namespace_) +
                                             " --container=" + single_quote(options.container) + " -- /bin/sh"});
  return entries;
}

}  // namespace

std::vector<DetailsTab> details_tabs(ResourceKind kind) {
  // Logs, Relationships and Performance are not offered yet.
  (void)kind;
  return {DetailsTab::Details, DetailsTab::Commands, DetailsTab::Yaml};
}

std::string scope_line(const ResourceRef& ref, std::string_view context) {
  const std::string place = ref.namespace_.empty() ? ref.name : ref.namespace_ + "/" + ref.name;
  return std::string(kKindWords[static_cast<std::size_t>(ref.kind)]) + " \u00B7 " + place + " \u00B7 " +
         std::string(context);
}

KubernetesDetails::KubernetesDetails(ResourceRef resource, std::string context, SendExec send,
                                     std::optional<RowStatus> status, QWidget* parent)
    : QWidget(parent),
      resource_(std::move(resource)),
      context_(std::move(context)),
      send_(std::move(send)),
      status_(std::move(status)) {
  ui::set_element_id(this, "k8s-details");
  const auto& s = shared::kit_style();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(s.px(0.5));

  auto* header = new QHBoxLayout;
  header->setSpacing(s.px(0.5));
  back_ = new shared::IconButton("k8s-detail-back", "icons/arrow-left.svg", QString(), this);
  back_->on_click([this] { dispatch({Kind::Back, {}, std::nullopt}); });
  header->addWidget(back_, 0, Qt::AlignTop);
  auto* scope_block = new QWidget(this);
  ui::set_element_id(scope_block, "k8s-detail-scope");
  auto* scope_column = new QVBoxLayout(scope_block);
  scope_column->setContentsMargins(0, 0, 0, 0);
  scope_column->setSpacing(s.px(0.25));
  scope_ = new QLabel(scope_block);
  scope_->setTextFormat(Qt::PlainText);
  scope_->setWordWrap(true);
  scope_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scope_column->addWidget(scope_);
  container_line_ = note_label(QString(), "small", scope_block);
  scope_column->addWidget(container_line_);
  badge_ = new shared::Badge("k8s-detail-status", QString(), shared::BadgeVariant::Neutral, scope_block);
  scope_column->addWidget(badge_, 0, Qt::AlignLeft);
  header->addWidget(scope_block, 1);
  refresh_ = new shared::IconButton("k8s-detail-refresh", "icons/refresh-cw.svg", QString(), this);
  refresh_->on_click([this] { dispatch({Kind::RefreshDetails, {}, std::nullopt}); });
  header->addWidget(refresh_, 0, Qt::AlignTop);
  root->addLayout(header);

  tabs_ = new shared::TabBar("k8s-detail-tabs", this);
  QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (syncing_ || index < 0) return;
    const auto tabs = details_tabs(resource_.kind);
    if (static_cast<std::size_t>(index) < tabs.size())
      dispatch({Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(tabs[static_cast<std::size_t>(index)])});
  });
  root->addWidget(tabs_);

  error_ = new QLabel(this);
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui::set_element_id(error_, "k8s-detail-error");
  shared::set_tone(error_, "danger");
  shared::set_text_size(error_, "small");
  root->addWidget(error_);

  body_ = new QStackedWidget(this);
  details_scroll_ = scroll_page(body_);
  commands_scroll_ = scroll_page(body_);
  yaml_page_ = new QWidget(body_);
  auto* yaml_column = new QVBoxLayout(yaml_page_);
  yaml_column->setContentsMargins(0, s.px(0.5), 0, 0);
  yaml_column->setSpacing(s.px(0.5));
  yaml_note_ = note_label(QString(), "xsmall", yaml_page_);
  yaml_column->addWidget(yaml_note_);
  yaml_reading_ = new shared::ReadingRow("k8s-details-reading", 0.75, yaml_page_);
  yaml_column->addWidget(yaml_reading_);
  auto* yaml_box = new QWidget(yaml_page_);
  ui::set_element_id(yaml_box, "k8s-detail-yaml");
  auto* yaml_box_layout = new QVBoxLayout(yaml_box);
  yaml_box_layout->setContentsMargins(0, 0, 0, 0);
  yaml_editor_ = new shared::CodeEditor("k8s-yaml-editor", yaml_box);
  yaml_editor_->set_language("yaml");
  yaml_editor_->set_read_only(true);
  yaml_box_layout->addWidget(yaml_editor_);
  yaml_column->addWidget(yaml_box, 1);
  body_->addWidget(details_scroll_);
  body_->addWidget(commands_scroll_);
  body_->addWidget(yaml_page_);
  root->addWidget(body_, 1);

  load_resource();
}

KubernetesDetails::~KubernetesDetails() = default;

void KubernetesDetails::dispatch(app::KubernetesCommand command) {
  // One update later: the view never changes inside a control's own event.
  QPointer<KubernetesDetails> self(this);
  QTimer::singleShot(0, this, [self, command = std::move(command)] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::KubernetesAction, command));
  });
}

void KubernetesDetails::apply_kubernetes_action(const app::KubernetesCommand& action) {
  switch (action.kind) {
    case Kind::SelectDetailsTab:
      if (action.number && *action.number >= 0 && *action.number <= 5)
        select_tab(static_cast<DetailsTab>(*action.number));
      break;
    case Kind::RefreshDetails: load_resource(); break;
    case Kind::ToggleAllProperties: show_all_properties_ = !show_all_properties_; break;
    case Kind::Back: back(); break;
    default: return;  // edits, logs, metrics and relations are not offered yet
  }
  render();
}

void KubernetesDetails::open_related(ResourceRef target, std::optional<std::string> expected_uid) {
  back_stack_.push_back(resource_);
  active_tab_ = DetailsTab::Details;
  navigate(std::move(target), std::move(expected_uid));
}

void KubernetesDetails::back() {
  if (back_stack_.empty()) return;
  ResourceRef target = std::move(back_stack_.back());
  back_stack_.pop_back();
  navigate(std::move(target), std::nullopt);
}

void KubernetesDetails::navigate(ResourceRef target, std::optional<std::string> expected_uid) {
  resource_ = std::move(target);
  expected_uid_ = std::move(expected_uid);
  status_.reset();
  resource_json_.reset();
  yaml_text_.clear();
  yaml_editor_->set_text(QString());
  overview_rows_.clear();
  show_all_properties_ = false;
  if (resource_.container) active_tab_ = DetailsTab::Details;
  const auto tabs = details_tabs(resource_.kind);
  if (std::ranges::find(tabs, active_tab_) == tabs.end()) active_tab_ = DetailsTab::Details;
  load_resource();
  render();
}

void KubernetesDetails::select_tab(DetailsTab tab) {
  const auto tabs = details_tabs(resource_.kind);
  if (std::ranges::find(tabs, tab) == tabs.end()) return;
  active_tab_ = tab;
}

void KubernetesDetails::load_resource() {
  ++metrics_generation_;
  const std::uint64_t generation = ++load_generation_;
  loading_ = true;
  load_error_.reset();
  ObjectRequest request{resource_, expected_uid_};
  const std::string command = wrap_kubectl_query(object_command(context_, resource_));
  QPointer<KubernetesDetails> self(this);
  const terminal::RunLater later = [self](std::chrono::milliseconds delay, std::function<void()> task) {
    if (self) QTimer::singleShot(delay, self, std::move(task));
  };
  run_kubectl_query(send_, later, command, [self, generation, request = std::move(request)](QueryRun run) {
    // Reading, checking and the YAML text happen off the UI thread, on copies.
    base::Executor::shared().post([self, generation, request, run = std::move(run)] {
      auto result = read_object_reply(run, request);
      ui::post_to_ui([self, generation, result = std::move(result)]() mutable {
        if (self) self->apply_load(std::move(result), generation);
      });
    });
  });
  render();
}

void KubernetesDetails::apply_load(std::expected<LoadedObject, std::string> result, std::uint64_t generation) {
  if (generation != load_generation_) return;
  loading_ = false;
  if (!result) {
    load_error_ = std::move(result.error());
  } else {
    status_ = resource_status(result->object, resource_.kind);
    overview_rows_ = overview_properties(result->object, resource_.kind);
    if (resource_.container) {
      // One container of a pod: its own three rows stand in for the pod's.
      const Json* container = find_container(result->object, *resource_.container);
      overview_rows_ = {{"k8s.container", *resource_.container},
                        {"k8s.pod", resource_.name},
                        {"k8s.images", container ? text_of(*container, {"image"}) : std::string()}};
    }
    resource_json_ = std::move(result->object);
    yaml_text_ = std::move(result->yaml);
    yaml_editor_->set_text(QString::fromStdString(yaml_text_));
  }
  render();
}

void KubernetesDetails::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

void KubernetesDetails::render() {
  render_header();
  render_tabs();
  error_->setVisible(load_error_.has_value());
  if (load_error_) {
    error_->setText(qs(*load_error_));
    error_->setAccessibleName(qs(*load_error_));
  }
  switch (active_tab_) {
    case DetailsTab::Commands:
      render_commands_tab();
      body_->setCurrentWidget(commands_scroll_);
      break;
    case DetailsTab::Yaml:
      render_yaml_tab();
      body_->setCurrentWidget(yaml_page_);
      break;
    default:
      render_details_tab();
      body_->setCurrentWidget(details_scroll_);
      break;
  }
}

void KubernetesDetails::render_header() {
  back_->setVisible(!back_stack_.empty());
  back_->setToolTip(i18n::localize("k8s.back"));
  back_->setAccessibleName(i18n::localize("k8s.back"));
  scope_->setText(qs(scope_line(resource_, context_)));
  container_line_->setVisible(resource_.container.has_value());
  if (resource_.container)
    container_line_->setText(i18n::localize("k8s.container") + QStringLiteral(" \u00B7 ") + qs(*resource_.container));
  badge_->setVisible(status_.has_value());
  if (status_) {
    badge_->set_text(qs(status_->text));
    badge_->set_variant(badge_variant(status_->tone));
  }
  refresh_->setToolTip(i18n::localize("tools.refresh"));
  refresh_->setAccessibleName(i18n::localize("tools.refresh"));
  refresh_->set_icon(loading_ ? "icons/loader.svg" : "icons/refresh-cw.svg");
}

void KubernetesDetails::render_tabs() {
  syncing_ = true;
  const auto tabs = details_tabs(resource_.kind);
  while (tabs_->count() > static_cast<int>(tabs.size())) tabs_->removeTab(tabs_->count() - 1);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const int at = static_cast<int>(i);
    if (at >= tabs_->count()) tabs_->add_tab(tab_label(tabs[i]));
    tabs_->setTabText(at, tab_label(tabs[i]));
    if (tabs[i] == active_tab_) tabs_->setCurrentIndex(at);
  }
  syncing_ = false;
}

void KubernetesDetails::render_details_tab() {
  const auto& s = shared::kit_style();
  auto* column = fresh_column(details_scroll_, 0.75);
  QWidget* page = details_scroll_->widget();
  QString summary;
  for (const auto& row : overview_rows_) {
    if (!summary.isEmpty()) summary += QLatin1Char('\n');
    summary += i18n::localize(row.label_key) + QStringLiteral(": ") + qs(row.value);
  }
  auto* hint_row = new QHBoxLayout;
  hint_row->setSpacing(s.px(0.5));
  hint_row->addWidget(note_label(i18n::localize("k8s.copy_hint"), "xsmall", page), 1);
  auto* copy =
      new shared::Button("k8s-copy-overview", i18n::localize("k8s.copy_overview"), shared::ButtonVariant::Ghost, page);
  copy->set_size(shared::ButtonSize::Small);
  copy->set_icon("icons/copy.svg");
  copy->setEnabled(!summary.isEmpty());
  copy->on_click([this, text = summary.toStdString()] { dispatch({Kind::CopyText, {text}, std::nullopt}); });
  hint_row->addWidget(copy);
  column->addLayout(hint_row);
  if (loading_ && overview_rows_.empty()) column->addWidget(new shared::ReadingRow("k8s-details-reading", 0.75, page));
  for (const auto section : {OverviewSection::KeyProperties, OverviewSection::Metadata}) {
    const auto rows = overview_section_rows(overview_rows_, section, show_all_properties_);
    if (rows.empty()) continue;
    auto* block = new QVBoxLayout;
    block->setSpacing(s.px(0.375));
    block->addWidget(
        note_label(i18n::localize(section == OverviewSection::KeyProperties ? "k8s.key_properties" : "k8s.metadata"),
                   "small", page));
    auto* box = new QFrame(page);
    box->setObjectName("k8s-overview-box");
    box->setProperty("kitBlock", "box");
    auto* box_column = new QVBoxLayout(box);
    box_column->setContentsMargins(s.px(0.5), s.px(0.25), s.px(0.5), s.px(0.25));
    box_column->setSpacing(s.px(0.25));
    for (const auto& row : rows) {
      const std::string id = "k8s-overview:" + row.label_key;
      QWidget* line = shared::render_detail_row(id, i18n::localize(row.label_key), qs(row.value));
      line->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(line, &QWidget::customContextMenuRequested, line,
                       [this, line, id, value = row.value](const QPoint& at) {
                         auto* menu = new shared::Menu("context-menu-" + id, line);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->add_item("k8s-overview-copy", i18n::localize("history.menu.copy"), [this, value] {
                           dispatch({Kind::CopyText, {value}, std::nullopt});
                         });
                         menu->popup(line->mapToGlobal(at));
                       });
      box_column->addWidget(line);
    }
    block->addWidget(box);
    column->addLayout(block);
  }
  auto* more = new shared::Button("k8s-more-properties",
                                  i18n::localize(show_all_properties_ ? "k8s.fewer_properties" : "k8s.more_properties"),
                                  shared::ButtonVariant::Ghost, page);
  more->set_size(shared::ButtonSize::Small);
  more->on_click([this] { dispatch({Kind::ToggleAllProperties, {}, std::nullopt}); });
  column->addWidget(more, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void KubernetesDetails::render_commands_tab() {
  const auto& s = shared::kit_style();
  auto* column = fresh_column(commands_scroll_, 0.75);
  QWidget* page = commands_scroll_->widget();
  column->addWidget(note_label(i18n::localize("k8s.command_note"), "small", page));
  for (const auto& entry : command_entries(context_, resource_, resource_json_)) {
    auto* row = new QVBoxLayout;
    row->setSpacing(s.px(0.25));
    auto* title = new QHBoxLayout;
    title->addWidget(note_label(i18n::localize(entry.key), "small", page), 1);
    auto* copy = new shared::IconButton("k8s-copy:" + std::string(entry.key), "icons/copy.svg",
                                        i18n::localize("history.menu.copy"), page);
    copy->setAccessibleName(i18n::localize("history.menu.copy") + QStringLiteral(" \u00B7 ") +
                            i18n::localize(entry.key));
    copy->on_click([this, line = entry.line] { dispatch({Kind::CopyText, {line}, std::nullopt}); });
    title->addWidget(copy);
    row->addLayout(title);
    QFrame* box = shared::render_text_block("k8s-command:" + std::string(entry.key), qs(entry.line));
    shared::set_mono(box);
    for (auto* label : box->findChildren<QLabel*>()) {
      shared::set_mono(label);
      label->setWordWrap(true);
      label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    row->addWidget(box);
    column->addLayout(row);
  }
  column->addStretch(1);
}

void KubernetesDetails::render_yaml_tab() {
  yaml_note_->setText(i18n::localize("k8s.yaml"));
  yaml_reading_->setVisible(loading_);
  yaml_editor_->setAccessibleName(i18n::localize("k8s.yaml"));
}

shared::Dialog* open_details_dialog(KubernetesDetails* details, QWidget* window, std::function<void()> closed) {
  const QString title = QStringLiteral("Kubernetes \u00B7 ") + QString::fromStdString(details->resource().name);
  auto* dialog = new shared::Dialog("k8s-detail-dialog", title, window);
  dialog->set_content(details);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const auto& s = shared::kit_style();
  if (window) {
    dialog->setFixedWidth(std::min(s.px(58), window->width() * 94 / 100));
    dialog->setMaximumHeight(window->height() * 9 / 10);
    dialog->resize(dialog->width(), window->height() * 8 / 10);
  }
  QObject::connect(dialog, &QObject::destroyed, [closed] { closed(); });
  dialog->show();
  return dialog;
}

}  // namespace korvane::kubernetes

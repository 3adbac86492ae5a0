#include "kubernetes/details.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/format.h"
#include "kubernetes/performance.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/related_pods.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/status.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/code_editor.h"
#include "shared/copy_menu.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/select.h"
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

constexpr std::array<std::uint32_t, 5> kTails{100, 500, 1000, 5000, 10000};
constexpr std::array<std::string_view, 6> kSinces{"", "5m", "15m", "1h", "6h", "24h"};
constexpr int kLiveMs = 2000;

constexpr std::array<std::string_view, kKindCount> kKindWords{
    "Pod",          "Deployment", "StatefulSet", "DaemonSet",    "ReplicaSet", "Service", "Ingress",        "Job",
    "CronJob",      "PVC",        "Node",        "Namespace",    "ConfigMap",  "Secret",  "ServiceAccount", "PV",
    "StorageClass", "HPA",        "PDB",         "EndpointSlice"};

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

// The line between two rows of a box, the box's border colour.
QFrame* row_divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  shared::set_block(line, "separator");
  line->setFixedHeight(1);
  return line;
}

struct CommandEntry {
  std::string_view key;
  std::string line;
};

std::vector<CommandEntry> command_entries(std::string_view context, const ResourceRef& ref, LogOptions options) {
  std::vector<CommandEntry> entries{{"k8s.command.describe", resource_command(context, ref, "describe")},
                                    {"k8s.command.yaml", resource_command(context, ref, "get", "-o yaml")}};
  if (ref.kind != ResourceKind::Pod) return entries;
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
  if (kind == ResourceKind::Pod)
    return {DetailsTab::Details,       DetailsTab::Logs, DetailsTab::Commands,
            DetailsTab::Relationships, DetailsTab::Yaml, DetailsTab::Performance};
  if (kind == ResourceKind::Node)
    return {DetailsTab::Details, DetailsTab::Commands, DetailsTab::Relationships, DetailsTab::Yaml,
            DetailsTab::Performance};
  return {DetailsTab::Details, DetailsTab::Commands, DetailsTab::Relationships, DetailsTab::Yaml};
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
  edits_ = std::make_unique<MutationFlow>(this);
  relations_ = std::make_unique<RelationsTab>(this);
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
  header->addWidget(edits_->action_bar(), 0, Qt::AlignTop);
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
  root->addWidget(edits_->message_label());

  body_ = new QStackedWidget(this);
  details_scroll_ = scroll_page(body_);
  commands_scroll_ = scroll_page(body_);
  yaml_page_ = new QWidget(body_);
  auto* yaml_column = new QVBoxLayout(yaml_page_);
  yaml_column->setContentsMargins(0, s.px(0.5), 0, 0);
  yaml_column->setSpacing(s.px(0.5));
  yaml_note_ = note_label(QString(), "xsmall", yaml_page_);
  yaml_column->addWidget(yaml_note_);
  yaml_column->addWidget(edits_->editor_bar());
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
  build_logs_page();
  body_->addWidget(details_scroll_);
  body_->addWidget(commands_scroll_);
  body_->addWidget(yaml_page_);
  body_->addWidget(logs_page_);
  performance_scroll_ = scroll_page(body_);
  performance_ = new PerformancePage([this] { dispatch({Kind::RefreshMetrics, {}, std::nullopt}); });
  performance_scroll_->setWidget(performance_);
  body_->addWidget(performance_scroll_);
  body_->addWidget(relations_->page());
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

std::optional<std::string> KubernetesDetails::unsaved_yaml_name() const {
  return edits_->unsaved_name();
}

void KubernetesDetails::apply_kubernetes_action(const app::KubernetesCommand& action) {
  if (edits_->blocks(action.kind)) return;
  if (edits_->apply(action) || relations_->apply(action)) return render();
  switch (action.kind) {
    case Kind::SelectDetailsTab:
      if (action.number && *action.number >= 0 && *action.number <= 5)
        select_tab(static_cast<DetailsTab>(*action.number));
      break;
    case Kind::RefreshDetails: load_resource(); break;
    case Kind::ToggleAllProperties: show_all_properties_ = !show_all_properties_; break;
    case Kind::Back: back(); break;
    case Kind::OpenRelatedPod:
      if (!action.texts.empty()) open_related_pod(action.texts.front());
      break;
    case Kind::SelectContainer:
      if (!action.texts.empty() && resource_json_) {
        const auto names = container_names(*resource_json_);
        if (std::ranges::find(names, action.texts.front()) == names.end()) return;
        log_container_ = action.texts.front();
        reset_logs();
      }
      break;
    case Kind::SetLogTail:
      if (action.number && std::ranges::find(kTails, std::uint32_t(*action.number)) != kTails.end()) {
        log_tail_ = std::uint32_t(*action.number);
        reset_logs();
      }
      break;
    case Kind::SetLogSince:
      if (!action.texts.empty() && std::ranges::find(kSinces, action.texts.front()) != kSinces.end()) {
        log_since_ = action.texts.front();
        reset_logs();
      }
      break;
    case Kind::SetPreviousLogs:
      log_previous_ = action.number.value_or(0) != 0;
      if (log_previous_) log_live_ = false;
      reset_logs();
      break;
    case Kind::SetLogRegex:
      log_regex_ = action.number.value_or(0) != 0;
      update_log_search();
      break;
    case Kind::SetLiveLogs:
      log_live_ = action.number.value_or(0) != 0 && !log_previous_;
      ++log_request_;
      log_reading_ = false;
      if (log_live_ && active_tab_ == DetailsTab::Logs) start_log_retrieval();
      break;
    case Kind::ReadLogs:
      if (active_tab_ == DetailsTab::Logs) start_log_retrieval();
      break;
    case Kind::RefreshMetrics:
      if (active_tab_ == DetailsTab::Performance && !metrics_.loading) start_metrics();
      break;
    default: return;  // edits and relations are not offered yet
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
  edits_->reset();
  resource_ = std::move(target);
  expected_uid_ = std::move(expected_uid);
  status_.reset();
  resource_json_.reset();
  yaml_text_.clear();
  yaml_editor_->set_text(QString());
  overview_rows_.clear();
  show_all_properties_ = false;
  log_container_ = resource_.container.value_or(std::string());
  log_live_ = false;
  reset_logs();
  metrics_ = {};
  stop_metrics();
  if (resource_.container) active_tab_ = DetailsTab::Details;
  relations_->moved();
  const auto tabs = details_tabs(resource_.kind);
  if (std::ranges::find(tabs, active_tab_) == tabs.end()) active_tab_ = DetailsTab::Details;
  load_resource();
  render();
}

void KubernetesDetails::select_tab(DetailsTab tab) {
  const auto tabs = details_tabs(resource_.kind);
  if (std::ranges::find(tabs, tab) == tabs.end() || tab == active_tab_) return;
  if (active_tab_ == DetailsTab::Logs) {
    // Leaving the logs stops a live preview's next read.
    ++log_request_;
    log_reading_ = false;
  }
  active_tab_ = tab;
  relations_->read_when_wanted();
  read_related_pods_when_wanted();
  if (tab == DetailsTab::Logs && !log_buffer_) start_log_retrieval();
  if (tab != DetailsTab::Performance)
    stop_metrics();
  else if (!metrics_task_ && !loading_)
    start_metrics();
}

void KubernetesDetails::load_resource() {
  stop_metrics();
  const std::uint64_t generation = ++load_generation_;
  relations_->resource_reading();
  reset_related_pods();
  loading_ = true;
  load_error_.reset();
  ObjectRequest request{resource_, expected_uid_};
  const std::string command = wrap_kubectl_query(object_command(context_, resource_));
  QPointer<KubernetesDetails> self(this);
  run_kubectl_query(send_, ui::post_to_ui, command, [self, generation, request = std::move(request)](QueryRun run) {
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
    if (resource_.kind == ResourceKind::Pod && log_container_.empty()) {
      const auto names = container_names(result->object);
      if (!names.empty()) log_container_ = names.front();
    }
    resource_json_ = std::move(result->object);
    yaml_text_ = std::move(result->yaml);
    yaml_editor_->set_text(QString::fromStdString(yaml_text_));
    if (active_tab_ == DetailsTab::Performance) start_metrics();
    relations_->resource_read(*resource_json_);
    pod_selector_ = related_pods_selector(*resource_json_, resource_.kind);
    read_related_pods_when_wanted();
  }
  render();
  edits_->resource_loaded();
}

void KubernetesDetails::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

void KubernetesDetails::render() {
  edits_->render();
  render_header();
  render_tabs();
  error_->setVisible(load_error_.has_value());
  if (load_error_) {
    error_->setText(QString::fromUtf8(*load_error_));
    error_->setAccessibleName(QString::fromUtf8(*load_error_));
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
    case DetailsTab::Logs:
      render_logs_tab();
      body_->setCurrentWidget(logs_page_);
      break;
    case DetailsTab::Performance:
      performance_->render(metrics_, resource_.kind);
      body_->setCurrentWidget(performance_scroll_);
      break;
    case DetailsTab::Relationships:
      relations_->render();
      body_->setCurrentWidget(relations_->page());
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
  scope_->setText(QString::fromUtf8(scope_line(resource_, context_)));
  container_line_->setVisible(resource_.container.has_value());
  if (resource_.container)
    container_line_->setText(i18n::localize("k8s.container") + QStringLiteral(" \u00B7 ") + QString::fromUtf8(*resource_.container));
  badge_->setVisible(status_.has_value());
  if (status_) {
    badge_->set_text(QString::fromUtf8(status_->text));
    badge_->set_variant(badge_variant(status_->tone));
  }
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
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
    summary += i18n::localize(row.label_key) + QStringLiteral(": ") + QString::fromUtf8(row.value);
  }
  auto* hint_row = new QHBoxLayout;
  hint_row->setSpacing(s.px(0.5));
  hint_row->addWidget(note_label(i18n::localize("k8s.copy_hint"), "xsmall", page), 1);
  auto* copy = shared::copy_text_menu("k8s-copy-overview", summary.toStdString(), this);
  copy->set_caption(i18n::localize("k8s.copy_overview"));
  copy->setEnabled(!summary.isEmpty());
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
    box_column->setContentsMargins(1, 1, 1, 1);
    box_column->setSpacing(0);
    for (const auto& row : rows) {
      if (&row != &rows.front()) box_column->addWidget(row_divider(box));
      const std::string id = "k8s-overview:" + row.label_key;
      QWidget* line = shared::render_detail_row(id, i18n::localize(row.label_key), QString::fromUtf8(row.value));
      line->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(line, &QWidget::customContextMenuRequested, line,
                       [this, line, id, value = row.value](const QPoint& at) {
                         auto* menu = new shared::Menu("context-menu-" + id, line);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         shared::copy_text_context_menu(*menu, value, this);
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
  render_related_pods(column, page);
  column->addStretch(1);
}

void KubernetesDetails::render_related_pods(QVBoxLayout* column, QWidget* page) {
  if (!pod_selector_ && related_pods_.empty()) return;
  const auto& s = shared::kit_style();
  auto* block = new QVBoxLayout;
  block->setSpacing(s.px(0.375));
  block->addWidget(note_label(i18n::localize("k8s.related_pods"), "small", page));
  if (related_pods_loading_ || loading_) block->addWidget(new shared::ReadingRow("k8s-pods-reading", 0.75, page));
  if (related_pods_error_) {
    auto* error = new QLabel(QString::fromUtf8(*related_pods_error_), page);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::set_element_id(error, "k8s-pods-error");
    shared::set_tone(error, "danger");
    shared::set_text_size(error, "small");
    block->addWidget(error);
  } else if (related_pods_.empty() && !related_pods_loading_ && !loading_) {
    block->addWidget(note_label(i18n::localize(pod_selector_ ? "k8s.no_pods" : "k8s.no_selector"), "small", page));
  } else if (!related_pods_.empty()) {
    auto* box = new QFrame(page);
    ui::set_element_id(box, "k8s-related-pods");
    box->setProperty("kitBlock", "box");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (const ResourceRow& pod : related_pods_) {
      if (&pod != &related_pods_.front()) rows->addWidget(row_divider(box));
      auto* line = new QHBoxLayout;
      line->setContentsMargins(0, 0, s.px(0.5), 0);
      const QString text =
          pod.summary.empty() ? QString::fromUtf8(pod.name) : QString::fromUtf8(pod.name) + QStringLiteral(" \u00B7 ") + QString::fromUtf8(pod.summary);
      auto* open = new shared::Button("k8s-related:" + pod.name, text, shared::ButtonVariant::Ghost, box);
      open->setProperty("kitChoice", true);  // a row's text starts at its left edge
      open->setAccessibleName(pod.status ? text + QStringLiteral(" \u00B7 ") + QString::fromUtf8(pod.status->text) : text);
      open->on_click([this, name = pod.name] { dispatch({Kind::OpenRelatedPod, {name}, std::nullopt}); });
      line->addWidget(open, 1);
      if (pod.status)
        line->addWidget(new shared::Badge("k8s-related-status:" + pod.name, QString::fromUtf8(pod.status->text),
                                          badge_variant(pod.status->tone), box),
                        0, Qt::AlignVCenter);
      rows->addLayout(line);
    }
    block->addWidget(box);
  }
  column->addLayout(block);
}

void KubernetesDetails::render_commands_tab() {
  const auto& s = shared::kit_style();
  auto* column = fresh_column(commands_scroll_, 0.75);
  QWidget* page = commands_scroll_->widget();
  column->addWidget(note_label(i18n::localize("k8s.command_note"), "small", page));
  for (const auto& entry :
       command_entries(context_, resource_, {log_container_, log_since_, log_tail_, log_previous_})) {
    auto* row = new QVBoxLayout;
    row->setSpacing(s.px(0.25));
    auto* title = new QHBoxLayout;
    title->addWidget(note_label(i18n::localize(entry.key), "small", page), 1);
    auto* copy = new shared::IconButton("k8s-copy:" + std::string(entry.key), "icons/copy.svg",
                                        i18n::localize("history.menu.copy"), page);
    copy->setAccessibleName(i18n::localize("history.menu.copy") + QStringLiteral(" \u00B7 ") +
                            i18n::localize(entry.key));
    // A command line: the workspace says "Command copied".
    copy->on_click([self = QPointer<KubernetesDetails>(this), line = entry.line] {
      QTimer::singleShot(0, self, [self, line] {
        if (self) ui::dispatch_action(self, app::action_value(app::ActionId::CopyCommand, app::Text{line}));
      });
    });
    title->addWidget(copy);
    row->addLayout(title);
    QFrame* box = shared::render_text_block("k8s-command:" + std::string(entry.key), QString::fromUtf8(entry.line));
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
  yaml_note_->setText(i18n::localize(edits_->editing() ? "k8s.edit_yaml_note" : "k8s.yaml"));
  yaml_reading_->setVisible(loading_);
  yaml_editor_->setAccessibleName(i18n::localize("k8s.yaml"));
}

void KubernetesDetails::build_logs_page() {
  const auto& s = shared::kit_style();
  logs_page_ = new QWidget(body_);
  auto* column = new QVBoxLayout(logs_page_);
  column->setContentsMargins(0, s.px(0.5), 0, 0);
  column->setSpacing(s.px(0.5));
  auto* options = new QHBoxLayout;
  options->setSpacing(s.px(0.5));
  log_container_select_ = new shared::Select("k8s-container", {}, std::nullopt, QString(), logs_page_);
  log_container_select_->on_change([this](int index) {
    if (syncing_) return;
    dispatch({Kind::SelectContainer, {log_container_select_->itemText(index).toStdString()}, std::nullopt});
  });
  std::vector<QString> tails;
  for (const auto tail : kTails) tails.push_back(QString::number(tail));
  log_tail_select_ = new shared::Select("k8s-log-tail", tails, 2, QString(), logs_page_);
  log_tail_select_->on_change([this](int index) {
    if (syncing_) return;
    dispatch({Kind::SetLogTail, {}, std::int64_t(kTails[std::size_t(index)])});
  });
  log_since_select_ = new shared::Select("k8s-log-since", {}, 0, QString(), logs_page_);
  log_since_select_->on_change([this](int index) {
    if (syncing_) return;
    dispatch({Kind::SetLogSince, {std::string(kSinces[std::size_t(index)])}, std::nullopt});
  });
  log_previous_check_ = new shared::Checkbox("k8s-log-previous", QString(), logs_page_);
  log_previous_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetPreviousLogs, {}, on ? 1 : 0});
  });
  log_live_check_ = new shared::Checkbox("k8s-log-live", QString(), logs_page_);
  log_live_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetLiveLogs, {}, on ? 1 : 0});
  });
  log_read_ = new shared::Button("k8s-read-logs", QString(), shared::ButtonVariant::Secondary, logs_page_);
  log_read_->set_size(shared::ButtonSize::Small);
  log_read_->set_icon("icons/refresh-cw.svg");
  log_read_->on_click([this] { dispatch({Kind::ReadLogs, {}, std::nullopt}); });
  options->addWidget(log_container_select_);
  options->addWidget(log_tail_select_);
  options->addWidget(log_since_select_);
  options->addWidget(log_previous_check_);
  options->addWidget(log_live_check_);
  options->addStretch(1);
  options->addWidget(log_read_);
  column->addLayout(options);
  auto* search_row = new QHBoxLayout;
  search_row->setSpacing(s.px(0.5));
  log_search_ = new shared::TextInput("k8s-log-search", QString(), logs_page_);
  log_search_->on_change([this](const QString&) {
    update_log_search();
    render_logs_tab();
  });
  log_regex_check_ = new shared::Checkbox("k8s-log-regex", QString(), logs_page_);
  log_regex_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetLogRegex, {}, on ? 1 : 0});
  });
  log_count_ = note_label(QString(), "small", logs_page_);
  log_count_->setWordWrap(false);
  ui::set_element_id(log_count_, "k8s-log-count");
  log_copy_ = shared::copy_text_menu("k8s-copy-logs", {}, this);
  search_row->addWidget(log_search_, 1);
  search_row->addWidget(log_regex_check_);
  search_row->addWidget(log_count_);
  search_row->addWidget(log_copy_);
  column->addLayout(search_row);
  log_note_ = note_label(QString(), "xsmall", logs_page_);
  column->addWidget(log_note_);
  log_reading_row_ = new shared::ReadingRow("k8s-logs-reading", 0.75, logs_page_);
  column->addWidget(log_reading_row_);
  for (auto** line : {&log_error_line_, &log_regex_error_}) {
    *line = new QLabel(logs_page_);
    (*line)->setTextFormat(Qt::PlainText);
    (*line)->setWordWrap(true);
    shared::set_tone(*line, "danger");
    shared::set_text_size(*line, "small");
    column->addWidget(*line);
  }
  ui::set_element_id(log_error_line_, "k8s-logs-error");
  ui::set_element_id(log_regex_error_, "k8s-regex-error");
  log_empty_ = note_label(QString(), "small", logs_page_);
  ui::set_element_id(log_empty_, "k8s-logs-empty");
  column->addWidget(log_empty_);
  log_list_ = new shared::ListView("k8s-log-lines", logs_page_);
  log_list_->setUniformItemSizes(true);
  log_list_->setWordWrap(false);
  log_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont mono(s.mono_family);
  mono.setPixelSize(s.px(0.8));
  log_list_->setFont(mono);
  log_model_ = new QStringListModel(log_list_);
  log_list_->setModel(log_model_);
  log_list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(log_list_, &QWidget::customContextMenuRequested, log_list_, [this](const QPoint& at) {
    const QModelIndex index = log_list_->indexAt(at);
    auto* menu = new shared::Menu("context-menu-k8s-log-lines", log_list_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (index.isValid() && static_cast<std::size_t>(index.row()) < log_matches_.lines.size()) {
      // The raw line, whole: not the cut display text.
      const std::string raw(log_all_lines_[log_matches_.lines[std::size_t(index.row())]]);
      shared::copy_text_context_menu(*menu, raw, this);
    }
    if (menu->actions().isEmpty()) return menu->deleteLater();
    menu->popup(log_list_->viewport()->mapToGlobal(at));
  });
  column->addWidget(log_list_, 1);
}

void KubernetesDetails::reset_logs() {
  ++log_request_;
  log_reading_ = false;
  log_buffer_.reset();
  log_all_lines_.clear();
  log_shown_lines_.clear();
  log_clipped_ = false;
  log_error_.reset();
  update_log_search();
  if (active_tab_ == DetailsTab::Logs) start_log_retrieval();
}

void KubernetesDetails::start_log_retrieval() {
  const auto command = logs_command(context_, resource_, {log_container_, log_since_, log_tail_, log_previous_}, false);
  if (!command) return;
  const std::uint64_t request = ++log_request_;
  log_reading_ = true;
  log_error_.reset();
  const std::string script = wrap_kubectl_script(*command);
  QPointer<KubernetesDetails> self(this);
  // One retrieval, then every 2 s after its result while the preview stays live.
  auto read = std::make_shared<std::function<void()>>();
  *read = [self, script, request, weak = std::weak_ptr<std::function<void()>>(read)] {
    if (!self || self->log_request_ != request) return;
    run_kubectl_query(self->send_, ui::post_to_ui, script, [self, request, weak](QueryRun run) {
      base::Executor::shared().post([self, request, weak, run = std::move(run)] {
        std::expected<std::string, std::string> text = std::unexpected(std::string());
        if (!run)
          text = std::unexpected(run.error());
        else if (run->cut)
          text = std::unexpected(incomplete_text());
        else if (auto decoded = decode_query_output(run->text))
          text = std::move(*decoded);
        else
          text = std::unexpected(query_result_text(decoded.error()));
        ui::post_to_ui([self, request, weak, text = std::move(text)]() mutable {
          if (!self || !self->apply_logs_result(std::move(text), request)) return;
          ui::post_to_ui_after(kLiveMs, [weak] {
            if (auto again = weak.lock()) (*again)();
          });
        });
      });
    });
  };
  // One task per slot: the view holds the chain, replacing it drops the one before.
  log_task_ = read;
  (*read)();
  render();
}

bool KubernetesDetails::apply_logs_result(std::expected<std::string, std::string> result, std::uint64_t request) {
  if (request != log_request_) return false;
  const bool was_reading = log_reading_;
  log_reading_ = false;
  if (!result) {
    log_error_ = std::move(result.error());
    log_live_ = false;
    render();
    return false;
  }
  const LogWindow window = log_window(*result);
  const bool clipped_before = log_clipped_;
  log_clipped_ = window.clipped;
  if (!log_buffer_ || *log_buffer_ != window.text) {
    log_buffer_ = std::make_shared<const std::string>(window.text);
    log_all_lines_ = log_lines_of(*log_buffer_);
    log_shown_lines_ = shown_log_lines(log_all_lines_);
    update_log_search();
    render();
  } else if (was_reading || clipped_before != log_clipped_) {
    render();
  }
  return log_live_ && active_tab_ == DetailsTab::Logs && !log_previous_;
}

void KubernetesDetails::update_log_search() {
  const std::string needle = log_search_ ? log_search_->text().toStdString() : std::string();
  auto found = search_log_lines(log_all_lines_, log_shown_lines_, needle, log_regex_);
  if (!found) {
    log_search_error_ = std::move(found.error());
    log_matches_ = {};
    log_model_->setStringList({});
    return;
  }
  log_search_error_.reset();
  if (found->filtered_text == log_matches_.filtered_text && found->lines.size() == log_matches_.lines.size()) {
    log_matches_ = std::move(*found);
    return;
  }
  log_matches_ = std::move(*found);
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(log_matches_.lines.size()));
  for (const std::size_t i : log_matches_.lines) rows << QString::fromStdString(log_display_text(log_all_lines_[i]));
  log_model_->setStringList(rows);
  if (log_live_) log_list_->scrollToBottom();
}

void KubernetesDetails::render_logs_tab() {
  syncing_ = true;
  std::vector<QString> containers;
  std::optional<int> chosen;
  if (resource_json_)
    for (const auto& name : container_names(*resource_json_)) {
      if (name == log_container_) chosen = static_cast<int>(containers.size());
      containers.push_back(QString::fromUtf8(name));
    }
  log_container_select_->set_options(containers, chosen);
  log_container_select_->setAccessibleName(i18n::localize("k8s.container"));
  log_container_select_->setToolTip(i18n::localize("k8s.container"));
  std::vector<QString> tails;
  for (const auto tail : kTails) tails.push_back(QString::number(tail));
  log_tail_select_->set_options(tails, static_cast<int>(std::ranges::find(kTails, log_tail_) - kTails.begin()));
  log_tail_select_->setAccessibleName(i18n::localize("k8s.tail"));
  log_tail_select_->setToolTip(i18n::localize("k8s.tail"));
  std::vector<QString> sinces;
  for (const auto since : kSinces) sinces.push_back(since.empty() ? i18n::localize("k8s.since") : QString::fromUtf8(since));
  log_since_select_->set_options(sinces, static_cast<int>(std::ranges::find(kSinces, log_since_) - kSinces.begin()));
  log_since_select_->setAccessibleName(i18n::localize("k8s.since"));
  log_since_select_->setToolTip(i18n::localize("k8s.since"));
  log_previous_check_->set_label(i18n::localize("k8s.previous"));
  log_previous_check_->setChecked(log_previous_);
  log_live_check_->set_label(i18n::localize("k8s.live"));
  log_live_check_->setChecked(log_live_);
  log_live_check_->setEnabled(!log_previous_);
  log_read_->set_label(i18n::localize("k8s.read_logs"));
  log_read_->setEnabled(!log_container_.empty());
  log_search_->setPlaceholderText(i18n::localize("k8s.log_search"));
  log_search_->setAccessibleName(i18n::localize("k8s.log_search"));
  log_regex_check_->set_label(i18n::localize("k8s.regex"));
  log_regex_check_->setChecked(log_regex_);
  const std::string count = std::to_string(log_matches_.lines.size());
  const std::string total = std::to_string(log_all_lines_.size());
  log_count_->setText(i18n::localize("k8s.log_count", {{"count", count}, {"total", total}}));
  log_copy_->set_caption(i18n::localize("k8s.copy_logs"));
  log_copy_->set_text(log_matches_.filtered_text);
  log_copy_->setEnabled(!log_matches_.lines.empty());
  log_note_->setText(i18n::localize(log_clipped_ ? "k8s.log_clipped" : "k8s.log_limit"));
  log_reading_row_->setVisible(log_reading_);
  log_error_line_->setVisible(log_error_.has_value());
  if (log_error_) log_error_line_->setText(QString::fromUtf8(*log_error_));
  log_regex_error_->setVisible(log_search_error_.has_value());
  if (log_search_error_) log_regex_error_->setText(QString::fromUtf8(*log_search_error_));
  const bool empty = log_buffer_ && log_matches_.lines.empty() && !log_search_error_;
  log_empty_->setVisible(empty || (log_container_.empty() && resource_json_));
  log_empty_->setText(i18n::localize(log_container_.empty()   ? "k8s.choose_pod"
                                     : log_all_lines_.empty() ? "k8s.no_logs"
                                                              : "k8s.no_log_matches"));
  syncing_ = false;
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

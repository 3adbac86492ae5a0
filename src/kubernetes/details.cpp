// The details view's frame: its header, tabs and pages, the actions it takes, the way from
// one resource to a related one and back, and the load of the resource itself.
#include "kubernetes/details.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/details_parts.h"
#include "kubernetes/format.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/performance.h"
#include "kubernetes/related_pods.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/status.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "shared/tabs.h"
#include "tool_panel/panel_parts.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

// Indexed by the numeric value of ResourceKind in scope_line, so the words must stand in the order
// of that enum. Too many words fail to compile, but a missing one leaves an empty word at the end
// without a complaint.
constexpr std::array<std::string_view, kKindCount> kKindWords{
    "Pod",          "Deployment", "StatefulSet", "DaemonSet",    "ReplicaSet", "Service", "Ingress",        "Job",
    "CronJob",      "PVC",        "Node",        "Namespace",    "ConfigMap",  "Secret",  "ServiceAccount", "PV",
    "StorageClass", "HPA",        "PDB",         "EndpointSlice"};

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

// The container whose logs show: the one chosen while it is still there, else the pod's
// default container (the annotation kubectl reads too), else its first; none without any.
std::string log_container_of(const Json& pod, const std::string& current) {
  const auto names = container_names(pod);
  if (std::ranges::find(names, current) != names.end()) return current;
  // The annotation is free text on the pod and may name a container it does not have, so it is
  // checked against the list before use. With containers app and proxy, no current choice and the
  // annotation proxy, the answer is proxy; with the annotation gone it is app.
  const std::string annotated = text_of(pod, {"metadata", "annotations", "kubectl.kubernetes.io/default-container"});
  if (!annotated.empty() && std::ranges::find(names, annotated) != names.end()) return annotated;
  return names.empty() ? std::string() : names.front();
}

// 58 rem wide at most, 94% of the window; 90% of its height.
void fit_to_window(QWidget& dialog, const QWidget& window) {
  // The multiplication comes before the division because this is integer arithmetic: 94 / 100
  // alone would be 0. A window 1000 wide allows 940, and the smaller of that and 58 rem wins. The
  // width is fixed, while the height below is just a ceiling, 720 for a window 800 high.
  dialog.setFixedWidth(std::min(shared::kit_style().px(58), window.width() * 94 / 100));
  dialog.setMaximumHeight(window.height() * 9 / 10);
}

// The dialog follows the window it stands over as that is resized.
class WindowSizeFollower : public QObject {
 public:
  // The dialog is the parent, so the follower is deleted with it and Qt then drops the event
  // filter from the window. That is why the caller keeps no pointer to it.
  WindowSizeFollower(QWidget* dialog, QWidget* window) : QObject(dialog), dialog_(dialog), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Resize && dialog_ && window_) fit_to_window(*dialog_, *window_);
    // The resize is observed and not consumed: returning true would keep the window from handling
    // it.
    return false;
  }

 private:
  QPointer<QWidget> dialog_;
  QPointer<QWidget> window_;
};

}  // namespace

// The position in this list is the tab's index in the strip, and both render_tabs and the tab
// bar's handler rely on that. Performance comes last, so the first five keep their places when the
// view moves between kinds with and without it.
std::vector<DetailsTab> details_tabs(ResourceKind kind) {
  // The Logs tab stands for every kind: a workload's tab shows its pods, which carry the
  // logs.
  std::vector<DetailsTab> tabs{DetailsTab::Details, DetailsTab::Logs, DetailsTab::Commands, DetailsTab::Relationships,
                               DetailsTab::Yaml};
  if (kind == ResourceKind::Pod || kind == ResourceKind::Node) tabs.push_back(DetailsTab::Performance);
  return tabs;
}

std::string scope_line(const ResourceRef& ref, std::string_view context) {
  // An empty namespace marks a cluster-scoped resource. Namespace default and name web-1 give
  // default/web-1, while a node named n1 gives n1 alone.
  const std::string place = ref.namespace_.empty() ? ref.name : ref.namespace_ + "/" + ref.name;
  return std::string(kKindWords[static_cast<std::size_t>(ref.kind)]) + " \u00B7 " + place + " \u00B7 " +
         std::string(context);
}

// Order matters here. The edits and relations helpers come first because the layout below takes
// widgets from them, and the load comes last because it renders at once and so touches the header,
// tabs and pages. A status handed in by the caller shows in the badge while the first read is
// still running.
KubernetesDetails::KubernetesDetails(ResourceRef resource, std::string context, SendExec send,
                                     std::optional<RowStatus> status, std::shared_ptr<base::Executor> parse_workers,
                                     QWidget* parent)
    : QWidget(parent),
      resource_(std::move(resource)),
      context_(std::move(context)),
      send_(std::move(send)),
      status_(std::move(status)) {
  ui::set_element_id(this, "k8s-details");
  relay_actions();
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
  scope_ = shared::wrapped_label(QString(), scope_block);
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
    // The signal also fires when render_tabs adds or selects tabs itself; syncing_ tells that from
    // a user's click. Qt reports index -1 when no tab is current.
    if (syncing_ || index < 0) return;
    const auto tabs = details_tabs(resource_.kind);
    // The strip index is turned into the DetailsTab number, which is what the command carries, so
    // that the receiver need not know which tabs this kind offers.
    if (static_cast<std::size_t>(index) < tabs.size())
      dispatch({Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(tabs[static_cast<std::size_t>(index)])});
  });
  root->addWidget(tabs_);

  error_ = tool_panel::wrapped_text_label("k8s-detail-error", "small", "danger", this);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
  yaml_reading_ = new shared::ReadingRow("k8s-details-reading", 0.75, yaml_page_);
  yaml_column->addWidget(yaml_reading_);
  auto* yaml_box = new QWidget(yaml_page_);
  ui::set_element_id(yaml_box, "k8s-detail-yaml");
  auto* yaml_box_layout = new QVBoxLayout(yaml_box);
  yaml_box_layout->setContentsMargins(0, 0, 0, 0);
  yaml_editor_ = new shared::CodeEditor("k8s-yaml-editor", std::move(parse_workers), yaml_box);
  yaml_editor_->set_language("yaml");
  yaml_editor_->set_read_only(true);
  yaml_box_layout->addWidget(yaml_editor_);
  yaml_column->addWidget(yaml_box, 1);
  yaml_column->addWidget(edits_->editor_bar());
  // This must run before logs_page_ is added to the stack below, since that pointer has no value
  // until the page is built.
  build_logs_page();
  body_->addWidget(details_scroll_);
  body_->addWidget(commands_scroll_);
  body_->addWidget(yaml_page_);
  body_->addWidget(logs_page_);
  pod_choice_scroll_ = scroll_page(body_);
  body_->addWidget(pod_choice_scroll_);
  performance_scroll_ = scroll_page(body_);
  performance_ = new PerformancePage([this] { dispatch({Kind::RefreshMetrics, {}, std::nullopt}); });
  performance_scroll_->setWidget(performance_);
  body_->addWidget(performance_scroll_);
  body_->addWidget(relations_->page());
  submitted_page_ = new QWidget(body_);
  auto* submitted_column = new QVBoxLayout(submitted_page_);
  submitted_column->setContentsMargins(0, s.px(0.5), 0, 0);
  submitted_ = tool_panel::wrapped_text_label("k8s-operation-submitted", "small", "muted", submitted_page_);
  submitted_column->addWidget(submitted_);
  submitted_column->addStretch(1);
  body_->addWidget(submitted_page_);
  root->addWidget(body_, 1);

  // Starts the first read and renders the loading state, so the view is filled in before its owner
  // shows it.
  load_resource();
}

KubernetesDetails::~KubernetesDetails() = default;

// Actions dispatched on this view are caught here and sent on from origin_. The pointer is read
// when an action arrives, not when the handler is registered, so the origin can be set after
// construction. With no origin, or none of its parents taking the action, the second function
// answers false.
void KubernetesDetails::relay_actions() {
  // The copy of a command line is the workspace's own action; the rest is the panel's.
  for (const app::ActionId id : {app::ActionId::KubernetesAction, app::ActionId::CopyCommand})
    ui::on_action(
        this, app::full_name(id), [this](const ui::ActionValue& value) { ui::dispatch_action(origin_, value); },
        [this](const ui::ActionValue& value) { return origin_ && ui::has_taker(origin_, value); });
}

void KubernetesDetails::dispatch(app::KubernetesCommand command) {
  // Act one update later, because the view never changes inside a control's own event.
  QPointer<KubernetesDetails> self(this);
  // The command is moved into the closure because the caller's copy is gone by the time the timer
  // fires. The view may be closed in between; naming it as the timer's context drops the call in
  // that case.
  QTimer::singleShot(0, this, [self, command = std::move(command)] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::KubernetesAction, command));
  });
}

std::optional<std::string> KubernetesDetails::unsaved_yaml_name() const {
  return edits_->unsaved_name();
}

// The single entry for commands that come back from the panel. The edit flow and the relations tab
// are offered the command first and the switch handles the rest. A case that ends in break renders
// the view, while one that returns has changed nothing and skips the render.
void KubernetesDetails::apply_kubernetes_action(const app::KubernetesCommand& action) {
  // Nothing is read or changed over a terminal the panel has left.
  if (disconnected_ || edits_->blocks(action.kind)) return;
  if (edits_->apply(action) || relations_->apply(action)) return render();
  switch (action.kind) {
    case Kind::SelectDetailsTab:
      // The number comes from a payload, so its range is checked before the cast; 0 to 5 are the
      // values of DetailsTab. A number in range can still name a tab this kind lacks, such as 5 on
      // a Deployment, and select_tab turns that away.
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
        // The choice is checked against the pod as last read, since a queued command may name a
        // container that has gone since. Choosing the container already on show keeps its log
        // instead of reading it again.
        const auto names = container_names(*resource_json_);
        if (std::ranges::find(names, action.texts.front()) == names.end() || action.texts.front() == log_container_)
          return;
        log_container_ = action.texts.front();
        reset_logs();
      }
      break;
    case Kind::SetLogTail:
      if (action.number && std::uint32_t(*action.number) != log_tail_ &&
          std::ranges::find(kTails, std::uint32_t(*action.number)) != kTails.end()) {
        log_tail_ = std::uint32_t(*action.number);
        reset_logs();
      }
      break;
    case Kind::SetLogSince:
      if (!action.texts.empty() && action.texts.front() != log_since_ &&
          std::ranges::find(kSinces, action.texts.front()) != kSinces.end()) {
        log_since_ = action.texts.front();
        reset_logs();
      }
      break;
    case Kind::SetPreviousLogs:
      // A missing number counts as off. When the state already matches, the log on show is left
      // alone rather than reset.
      if ((action.number.value_or(0) != 0) == log_previous_) return;
      log_previous_ = !log_previous_;
      // Previous logs and live view exclude each other: turning previous on ends live here, and
      // SetLiveLogs is refused while previous is on.
      if (log_previous_) log_live_ = false;
      reset_logs();
      break;
    case Kind::SetLogRegex:
      log_regex_ = action.number.value_or(0) != 0;
      update_log_search(true);
      break;
    case Kind::SetLiveLogs:
      // The container before its restart never grows: no live view of it.
      if (log_previous_) return;
      log_live_ = action.number.value_or(0) != 0;
      // Switching live on or off abandons the request under way, so the reading flag has to be
      // cleared by hand. Left set, it would keep select_tab from starting a read when the user
      // comes back to the logs.
      next_log_request();
      log_reading_ = false;
      if (log_live_ && active_tab_ == DetailsTab::Logs) start_log_retrieval();
      break;
    case Kind::SetLogFollow:
      log_follow_ = action.number.value_or(0) != 0;
      if (log_follow_) log_list_->scrollToBottom();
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

// Stops the reads in progress and empties what was loaded. The disconnected flag is set first, and
// from then on apply_kubernetes_action turns commands away.
void KubernetesDetails::mark_disconnected() {
  disconnected_ = true;
  // A reply still on its way carries the old generation, so apply_load drops it. Otherwise a late
  // success would bring the object back under the not-connected message.
  ++load_generation_;
  loads_.restart();
  related_listing_.reset();
  loading_ = false;
  related_pods_loading_ = false;
  next_log_request();
  log_reading_ = false;
  log_live_ = false;
  stop_metrics();
  relations_->resource_reading();
  status_.reset();
  // The YAML text and the editor are left as they are, unlike in navigate, because the editor may
  // hold a draft the user still wants to copy.
  resource_json_.reset();
  overview_rows_.clear();
  load_error_ = i18n::localize("tools.not_connected").toStdString();
  render();
}

void KubernetesDetails::open_related(ResourceRef target, std::optional<std::string> expected_uid) {
  // The current resource is pushed before navigate overwrites resource_. Going from a Deployment
  // to its ReplicaSet and on to a Pod leaves the Deployment and the ReplicaSet on the stack, and
  // Back returns to the ReplicaSet first.
  back_stack_.push_back(resource_);
  active_tab_ = DetailsTab::Details;
  navigate(std::move(target), std::move(expected_uid));
}

// The way back keeps the tab on show, where open_related goes to Details. No uid is expected, so
// an object recreated under the same name in the meantime is not held against the earlier one.
void KubernetesDetails::back() {
  if (back_stack_.empty()) return;
  ResourceRef target = std::move(back_stack_.back());
  back_stack_.pop_back();
  navigate(std::move(target), std::nullopt);
}

// Puts another resource in place of the current one. What belonged to the old one is cleared
// before the load starts, so its status, rows, YAML or logs never stand under the new name while
// the read runs or if it fails.
void KubernetesDetails::navigate(ResourceRef target, std::optional<std::string> expected_uid) {
  edits_->reset();
  resource_ = std::move(target);
  // Kept as a member and not just passed on, so that a later refresh of this resource sends the
  // same expectation with its request.
  expected_uid_ = std::move(expected_uid);
  status_.reset();
  resource_json_.reset();
  yaml_text_.clear();
  yaml_editor_->set_text(QString());
  overview_rows_.clear();
  show_all_properties_ = false;
  // A reference to one container preselects it for the logs. After the load log_container_of keeps
  // this choice if the pod really has it.
  log_container_ = resource_.container.value_or(std::string());
  log_live_ = false;
  reset_logs();
  metrics_ = {};
  stop_metrics();
  if (resource_.container) active_tab_ = DetailsTab::Details;
  relations_->moved();
  const auto tabs = details_tabs(resource_.kind);
  // Going back from a Pod's Performance tab to a Deployment would leave a tab active that the
  // strip does not show, so the view falls back to Details.
  if (std::ranges::find(tabs, active_tab_) == tabs.end()) active_tab_ = DetailsTab::Details;
  load_resource();
  render();
}

// Makes the tab active and starts or stops the reads that belong to it. It does not render; the
// caller in apply_kubernetes_action does that afterwards.
void KubernetesDetails::select_tab(DetailsTab tab) {
  const auto tabs = details_tabs(resource_.kind);
  if (std::ranges::find(tabs, tab) == tabs.end() || tab == active_tab_) return;
  if (active_tab_ == DetailsTab::Logs) {
    // Leaving the logs stops a live preview's next read.
    next_log_request();
    log_reading_ = false;
  }
  active_tab_ = tab;
  relations_->read_when_wanted();
  read_related_pods_when_wanted();
  // Back on a live log the reads go on; a plain one already read stays as it was.
  if (tab == DetailsTab::Logs && resource_.kind == ResourceKind::Pod && !log_reading_ && (!log_buffer_ || log_live_))
    start_log_retrieval();
  // Readings run just while their tab is on show. A task already there is not started twice, and
  // during a load the start is left to apply_load, which begins them once the object has arrived.
  if (tab != DetailsTab::Performance)
    stop_metrics();
  else if (!metrics_task_ && !loading_)
    start_metrics();
}

// Reads the resource again, for the first load, a refresh or a move. The object, rows and YAML
// from an earlier read stay on show meanwhile, so a refresh does not blank the page. Each load
// takes a new generation number, which travels with the reply and decides in apply_load whether it
// still counts.
void KubernetesDetails::load_resource() {
  stop_metrics();
  const std::uint64_t generation = ++load_generation_;
  loads_.restart();
  relations_->resource_reading();
  reset_related_pods();
  loading_ = true;
  load_error_.reset();
  // A copy of the reference and uid goes with the query, because resource_ may already name
  // another object when the reply is checked.
  ObjectRequest request{resource_, expected_uid_};
  const std::string command = wrap_kubectl_query(object_command(context_, resource_));
  QPointer<KubernetesDetails> self(this);
  run_kubectl_query(send_, ui::post_to_ui, command, [self, generation, request = std::move(request)](QueryRun run) {
    // Reading, checking and the YAML text happen off the UI thread, on copies.
    base::Executor::shared().post([self, generation, request, run = std::move(run)] {
      auto result = read_object_reply(run, request);
      ui::post_to_ui([self, generation, result = std::move(result)]() mutable {
        // The view is touched only here, back on the UI thread where widgets live and die. The
        // worker above merely passes the guarded pointer along and does not look through it.
        if (self) self->apply_load(std::move(result), generation);
      });
    });
  });
  render();
}

void KubernetesDetails::apply_load(std::expected<LoadedObject, std::string> result, std::uint64_t generation) {
  // If load 3 is overtaken by load 4, the reply to 3 ends here. It must not clear loading_ either,
  // since 4 is still running.
  if (generation != load_generation_) return;
  loading_ = false;
  if (!result) {
    // A failed read changes nothing but the message: after a failed refresh the object read before
    // stays on show below the error.
    load_error_ = std::move(result.error());
  } else {
    status_ = resource_status(result->object, resource_.kind);
    overview_rows_ = overview_properties(result->object, resource_.kind);
    // One container of a pod: its own three rows stand in for the pod's, once it is found.
    if (const Json* container = resource_.container ? find_container(result->object, *resource_.container) : nullptr) {
      const std::string image = text_of(*container, {"image"});
      overview_rows_ = {{"k8s.name", text_of(*container, {"name"})},
                        {"k8s.images", image.empty() ? std::string("\u2014") : image},
                        {"k8s.pod", resource_.name}};
    }
    // Worked out before the object is moved into resource_json_ below, after which result->object
    // no longer holds the pod. For other kinds it is empty and goes unused.
    const std::string chosen =
        resource_.kind == ResourceKind::Pod ? log_container_of(result->object, log_container_) : std::string();
    resource_json_ = std::move(result->object);
    yaml_text_ = std::move(result->yaml);
    yaml_editor_->set_text(QString::fromStdString(yaml_text_));
    if (active_tab_ == DetailsTab::Performance) start_metrics();
    relations_->resource_read(*resource_json_);
    pod_selector_ = related_pods_selector(*resource_json_, resource_.kind);
    read_related_pods_when_wanted();
    // Another container than before (the first read, or the one read before is gone): its
    // logs are read anew.
    if (resource_.kind == ResourceKind::Pod && chosen != log_container_) {
      log_container_ = chosen;
      reset_logs();
    }
  }
  render();
  // Runs after a failed load as well as a successful one, and after the render, so the edit flow
  // finds the view already up to date.
  edits_->resource_loaded();
}

void KubernetesDetails::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The render functions look their texts up anew each time, so rendering again is enough to
  // change the language of what they set.
  if (event->type() == QEvent::LanguageChange) render();
}

// Brings the widgets in line with the current state and picks the page to show. Just the active
// tab's page is rendered; the others catch up when they are selected.
void KubernetesDetails::render() {
  edits_->render();
  render_header();
  render_tabs();
  error_->setVisible(load_error_.has_value());
  if (load_error_) tool_panel::set_label_text(error_, QString::fromUtf8(*load_error_));
  // Once its terminal has left, only an edited draft stays at hand, to be copied.
  body_->setEnabled(!disconnected_ || edits_->editing());
  // What was deleted, or a pod restarted by deleting it, has nothing left to show.
  if (const auto& removed = edits_->removed()) {
    tool_panel::set_label_text(submitted_, i18n::localize(*removed == MutationKind::Restart ? "k8s.restart_requested"
                                                                                            : "k8s.delete_requested"));
    body_->setCurrentWidget(submitted_page_);
    return;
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
      if (resource_.kind != ResourceKind::Pod) {
        render_pod_choice_tab();
        body_->setCurrentWidget(pod_choice_scroll_);
        break;
      }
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
    container_line_->setText(i18n::localize("k8s.container") + QStringLiteral(" \u00B7 ") +
                             QString::fromUtf8(*resource_.container));
  // The status read before a removal is still held in status_, so the badge has to be hidden
  // explicitly once the resource is gone.
  const bool removed = edits_->removed().has_value();
  badge_->setVisible(status_.has_value() && !removed);
  if (status_) {
    badge_->set_text(QString::fromUtf8(status_->text));
    badge_->set_variant(badge_variant(status_->tone));
  }
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  // A change prepared or running is read too; an open draft or a removed resource has
  // nothing to read again.
  tool_panel::show_busy(*refresh_, loading_ || edits_->busy());
  refresh_->setEnabled(!disconnected_ && !removed && !edits_->editing());
  back_->setEnabled(!disconnected_);
}

void KubernetesDetails::render_tabs() {
  // Changing the strip emits currentChanged. Without this flag every render that selects a tab
  // would dispatch a SelectDetailsTab of its own.
  syncing_ = true;
  const auto tabs = details_tabs(resource_.kind);
  while (tabs_->count() > static_cast<int>(tabs.size())) tabs_->removeTab(tabs_->count() - 1);
  // Existing tabs are reused and relabelled rather than rebuilt. Moving from a Deployment to a Pod
  // adds a sixth tab, and moving back removes it in the loop above. Setting the label again also
  // covers a change of language.
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const int at = static_cast<int>(i);
    if (at >= tabs_->count()) tabs_->add_tab(tab_label(tabs[i]));
    tabs_->setTabText(at, tab_label(tabs[i]));
    // While a change is prepared or runs nothing switches, nor once the resource is gone; an
    // open editor keeps its own tab.
    tabs_->setTabEnabled(at, !disconnected_ && !edits_->busy() && !edits_->removed() &&
                                 (!edits_->editing() || tabs[i] == DetailsTab::Yaml));
    if (tabs[i] == active_tab_) tabs_->setCurrentIndex(at);
  }
  syncing_ = false;
}

void KubernetesDetails::render_yaml_tab() {
  yaml_note_->setText(i18n::localize(edits_->editing() ? "k8s.edit_yaml_note" : "k8s.yaml"));
  yaml_reading_->setVisible(loading_);
  yaml_editor_->setAccessibleName(i18n::localize(edits_->editing() ? "k8s.edit_yaml" : "k8s.yaml"));
}

shared::Dialog* ask_to_discard_yaml(const std::string& name, QWidget* over, std::function<void()> discard) {
  auto* question = shared::open_confirm_dialog(i18n::localize("k8s.discard_title", {{"name", name}}),
                                               i18n::localize("k8s.discard_description"), i18n::localize("k8s.discard"),
                                               std::move(discard), over);
  ui::set_element_id(question, "k8s-discard-dialog");
  return question;
}

shared::Dialog* open_details_dialog(KubernetesDetails* details, QWidget* window, std::function<void()> closed) {
  const QString title = QStringLiteral("Kubernetes \u00B7 ") + QString::fromStdString(details->context());
  auto* dialog = new shared::Dialog("k8s-detail-dialog", title, window);
  dialog->set_content(details);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Every dismissal of an edited YAML asks first, also when no panel is left to ask.
  auto question = std::make_shared<QPointer<shared::Dialog>>();
  // The guard answers whether the dialog may close now. With nothing unsaved it may. Otherwise it
  // stays open and the question is asked; confirming closes through cancel_unguarded, which does
  // not come back here and ask again.
  dialog->set_close_guard([dialog, details, question] {
    const auto name = details->unsaved_yaml_name();
    if (!name) return true;
    // A second attempt to close brings the open question to the front instead of stacking another.
    // An answered question may still exist for a moment, so its outcome is tested as well as the
    // pointer.
    if (shared::Dialog* const asking = question->data(); asking && asking->outcome() == shared::Dialog::Outcome::Open) {
      asking->raise();
      asking->activateWindow();
    } else {
      *question = ask_to_discard_yaml(*name, dialog, [dialog] { dialog->cancel_unguarded(); });
    }
    return false;
  });
  if (window) {
    fit_to_window(*dialog, *window);
    // The opening height is 80% of the window, below the 90% ceiling set just before: a window 800
    // high gives 640, with room to grow to 720. Without a window the dialog keeps its own size.
    dialog->resize(dialog->width(), window->height() * 8 / 10);
    new WindowSizeFollower(dialog, window);
  }
  // Tied to destruction and not to a button, so each way of closing reaches it. It depends on
  // WA_DeleteOnClose above: a dialog merely hidden would not report that it has gone.
  QObject::connect(dialog, &QObject::destroyed, [closed] { closed(); });
  dialog->show();
  return dialog;
}

}  // namespace korvane::kubernetes

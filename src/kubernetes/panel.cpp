/*
 * Shows the Kubernetes resources reached through one terminal as a list with filters, and opens
 * one of them at a time in a details dialog. Apart from the search field, controls change nothing
 * themselves: they send a command through dispatch, and handle_kubernetes_action changes the
 * fields, starts a load and renders. Load results come in through load_sink, where a generation
 * number drops what belongs to an older load. render and sync_selects derive the widgets from the
 * fields, so a field changed elsewhere needs them called afterwards.
 */
#include "kubernetes/panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/mutation_flow.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "shared/tabs.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "tool_panel/panel_parts.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

// A label column 5.5 rem wide, then the select; the label joins `labels`, which the panel
// names again in each new language.
QWidget* labeled_row(const char* label_key, QWidget* select, QWidget* parent,
                     std::vector<std::pair<QLabel*, const char*>>& labels) {
  const auto& s = shared::kit_style();
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(s.px(0.5));
  auto* label = tool_panel::text_label("", "small", "", row);
  label->setText(i18n::localize(label_key));
  label->setFixedWidth(s.px(5.5));
  label->setBuddy(select);
  labels.emplace_back(label, label_key);
  layout->addWidget(label);
  layout->addWidget(select, 1);
  select->setMinimumWidth(0);
  return row;
}

// The labels follow the order of kind_select_rows, which lets kind_row and the select's handler
// use a position in one as a position in the other.
std::vector<QString> kind_labels() {
  std::vector<QString> out;
  for (const ResourceKind kind : kind_select_rows()) out.push_back(QString::fromUtf8(kind_info(kind).label));
  return out;
}

// Gives the kind's position in the select, or nullopt for a kind that the select doesn't offer.
std::optional<int> kind_row(ResourceKind kind) {
  const auto& rows = kind_select_rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == kind) return int(i);
  return std::nullopt;
}

// Operation 0 edits, 1 restarts and any other number counts as delete. The same numbers are cast
// to MutationKind when a command runs, so the two must keep the same order.
std::string_view operation_icon(std::int64_t operation) {
  return operation == 0 ? "icons/pencil.svg" : operation == 1 ? "icons/rotate-cw.svg" : "icons/trash.svg";
}

std::string_view operation_key(std::int64_t operation) {
  return operation == 0 ? "k8s.edit_yaml" : operation == 1 ? "k8s.restart" : "common.delete";
}

// A Secret is read by its metadata alone, so there is no whole YAML to edit and only delete is
// left. Restart goes by the order of the enum: the kinds up to and including DaemonSet get it, so
// a kind inserted before DaemonSet would get it as well.
std::vector<std::int64_t> operations_of(ResourceKind kind) {
  if (kind == ResourceKind::Secret) return {2};
  if (static_cast<int>(kind) <= static_cast<int>(ResourceKind::DaemonSet)) return {0, 1, 2};
  return {0, 2};
}

// Commands go over the followed terminal's port.
SendExec port_sender(std::shared_ptr<tool_panel::TerminalPort> port) {
  return [port = std::move(port)](std::string command) { return port->run(std::move(command)); };
}

}  // namespace

// resources_ starts as an empty list rather than a null pointer, because render_list and the load
// read through it without a check. The widgets are built first, then wired, and retranslate comes
// last since it fills in the texts and renders, which touches widgets of both the header and the
// list.
KubernetesPanel::KubernetesPanel(std::shared_ptr<base::Executor> parse_workers, QWidget* parent)
    : QWidget(parent),
      parse_workers_(std::move(parse_workers)),
      resources_(std::make_shared<const std::vector<ResourceRow>>()) {
  shared::install_kit();
  ui::set_element_id(this, "kubernetes");
  setMinimumWidth(0);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_header());
  column->addWidget(build_list(), 1);
  wire_sections();
  wire_filters();
  wire_list();
  setFocusPolicy(Qt::StrongFocus);
  // Focus given to the panel lands in the search field, so the user can type a filter at once.
  setFocusProxy(search_);
  retranslate();
}

// Above the list, top to bottom: the sections with Refresh, the filters, then what the
// reading says.
QWidget* KubernetesPanel::build_header() {
  const auto& s = shared::kit_style();
  auto* header = new QWidget(this);
  auto* head = new QVBoxLayout(header);
  head->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  head->setSpacing(s.px(0.5));
  auto* top = new QHBoxLayout;
  top->setSpacing(s.px(0.5));
  sections_ = new shared::TabBar("k8s-sections", header);
  // The tabs get their names from retranslate. QTabBar signals a change when its first tab is
  // added, but wire_sections connects later, so no command is sent while the panel is built.
  sections_->add_tab(QString());
  sections_->add_tab(QString());
  refresh_ = new shared::IconButton("k8s-refresh", "icons/refresh-cw.svg", QString(), header);
  top->addWidget(sections_, 1);
  top->addWidget(refresh_);
  head->addLayout(top);
  build_filters(header, head);
  count_ = tool_panel::wrapped_text_label("k8s-count", "xsmall", "muted", header);
  head->addWidget(count_);
  reading_ = new shared::ReadingRow("k8s-reading", 0.75, header);
  head->addWidget(reading_);
  error_line_ = tool_panel::wrapped_text_label("k8s-error", "small", "danger", header);
  head->addWidget(error_line_);
  return header;
}

// The context, the namespace and the kind, each under its label, then the search field.
void KubernetesPanel::build_filters(QWidget* header, QVBoxLayout* head) {
  context_select_ = new shared::SearchSelect("k8s-context", QString(), QString(), header);
  head->addWidget(labeled_row("k8s.context", context_select_, header, row_labels_));
  namespace_select_ = new shared::SearchSelect("k8s-namespace", QString(), QString(), header);
  namespace_row_ = labeled_row("k8s.namespace", namespace_select_, header, row_labels_);
  head->addWidget(namespace_row_);
  // The kinds are known beforehand, so this select is filled at once, while the contexts and
  // namespaces above wait for a load.
  kind_select_ = new shared::Select("k8s-kind", kind_labels(), 0, QString(), header);
  kind_row_ = labeled_row("k8s.kind", kind_select_, header, row_labels_);
  head->addWidget(kind_row_);
  search_ = new shared::TextInput("k8s-search", QString(), header);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  head->addWidget(search_);
}

// One of four pages shows at a time: the rows, a reading, the empty text, or nothing.
QWidget* KubernetesPanel::build_list() {
  const auto& s = shared::kit_style();
  auto* list_box = new QWidget(this);
  ui::set_element_id(list_box, "k8s-list");
  list_stack_ = new QStackedLayout(list_box);
  list_ = new shared::ListView("k8s-resources", list_box);
  list_->set_bare(true);
  model_ = new ResourceListModel(list_);
  list_->setModel(model_);
  list_->setItemDelegate(new ResourceRowDelegate(list_));
  list_->setMouseTracking(true);
  // The view then measures one row and uses its height for the others, which keeps long lists fast
  // but requires the delegate to draw rows of equal height.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_reading_ = new shared::ReadingRow("k8s-list-reading", 0.75, list_box);
  empty_ = tool_panel::wrapped_text_label("", "small", "muted", list_box);
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  empty_->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  auto* nothing = new QWidget(list_box);
  list_stack_->addWidget(list_);
  list_stack_->addWidget(list_reading_);
  list_stack_->addWidget(empty_);
  // render_list picks this blank page by its index, 3, so the four pages must be added in this
  // order.
  list_stack_->addWidget(nothing);
  return list_box;
}

void KubernetesPanel::wire_sections() {
  connect(sections_, &QTabBar::currentChanged, this, [this](int index) {
    // sync_selects also moves the tab from code; without the syncing_ check that move would send a
    // command as if the user had clicked. A tab bar reports -1 when it has no current tab.
    if (!syncing_ && index >= 0) dispatch({Kind::SelectSection, {}, index});
  });
  refresh_->on_click([this] {
    // A click during a load is dropped, as it would only throw away the work done so far and begin
    // again.
    if (!loading_) dispatch({Kind::Refresh});
  });
}

void KubernetesPanel::wire_filters() {
  // The command carries the context's name, not its position, since the list may have been
  // replaced by the time the command runs; select_context looks the name up again.
  context_select_->on_change([this](int index) {
    const auto& items = context_select_->items();
    if (index >= 0 && index < int(items.size()))
      dispatch({Kind::SelectContext, {items[std::size_t(index)].toStdString()}});
  });
  namespace_select_->on_change([this](int index) {
    const auto& items = namespace_select_->items();
    if (index < 0 || index >= int(items.size())) return;
    // The first option, in the language of this moment, means all namespaces.
    if (items[std::size_t(index)] == i18n::localize("k8s.all")) return dispatch({Kind::SelectNamespace});
    dispatch({Kind::SelectNamespace, {items[std::size_t(index)].toStdString()}});
  });
  kind_select_->on_change([this](int index) {
    // The position in the select is turned into the kind's own number here, because the handler
    // reads the number as a kind and not as a row.
    const auto& rows = kind_select_rows();
    if (!syncing_ && index >= 0 && index < int(rows.size()))
      dispatch({Kind::SelectKind, {}, static_cast<std::int64_t>(rows[std::size_t(index)])});
  });
  // Filtering works on the rows already loaded, so it needs neither a command nor a query. The
  // list goes back to the top because the old scroll position means nothing among the new matches.
  search_->on_change([this](const QString& text) {
    search_query_ = text;
    render_list();
    list_->scrollToTop();
  });
}

// A click on a row opens it, one on its menu button opens its menu, as the context menu
// does; an activated row opens.
void KubernetesPanel::wire_list() {
  new tool_panel::RowPointer(
      list_,
      [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        const auto* row = model_->row_at(index.row());
        // The answer tells RowPointer whether the click hit a row; one on the empty space below
        // the rows gives false and changes nothing.
        if (!row) return false;
        list_->setCurrentIndex(index);
        // The menu button opens the row's menu under it; the rest of the row is its main button.
        if (const QRect more = more_button_rect(list_->visualRect(index)); more.contains(at))
          open_menu(list_->viewport()->mapToGlobal(more.bottomLeft()), ResourceRow(*row));
        else
          dispatch({Kind::OpenResource, {row->namespace_, row->name}});
        return true;
      },
      [this](const QModelIndex& index, const QPoint& global) {
        // A copy: the menu acts on the row as it was shown.
        if (const auto* row = model_->row_at(index.row())) open_menu(global, ResourceRow(*row));
      });
  list_->on_activate([this](int position) {
    if (const auto* row = model_->row_at(position)) dispatch({Kind::OpenResource, {row->namespace_, row->name}});
  });
}

KubernetesPanel::~KubernetesPanel() {
  // The closing callback of the details dialog checks this token before it uses the panel. It must
  // expire here, because the dialog belongs to the window and may close after the panel is gone.
  alive_.reset();
  query_task_.reset();
  // The controls are destroyed after this part of the panel, so what they signal then
  // reaches nothing.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  // The details on show outlive the tool, as not connected, as they do when the terminal
  // changes: the user reads or copies what is there and closes them (an edited YAML still
  // asks, their own guard). What they send now reaches no panel.
  auto* const details = details_.data();
  if (details_dialog_.data() && details) {
    details->mark_disconnected();
    details->set_action_origin(nullptr);
  }
}

void KubernetesPanel::dispatch(app::KubernetesCommand command) {
  // One update later, as every control of the tool does: the panel never changes inside
  // a control's own event.
  QPointer<KubernetesPanel> self(this);
  // The command is held by value, so it stays whole even if the row it was made from is replaced
  // before the timer fires. The lists may change in that time too, which is why the handlers check
  // names against them again.
  QTimer::singleShot(0, this, [self, command = std::move(command)] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::KubernetesAction, command));
  });
}

// For the same target only a change of active matters: becoming active loads afresh, and becoming
// inactive stops the load but keeps the rows. Another target forgets the context, the namespaces
// and the rows, while the chosen kind, the section and the search text stay.
void KubernetesPanel::bind_terminal(std::optional<tool_panel::PanelTarget> target, bool active) {
  if (target == terminal_) {
    if (active == active_) return;
    active_ = active;
    start_panel_query(true);
    render();
    return;
  }
  // The details stay on show, saying they are no longer connected; an edited YAML keeps
  // the panel's hold, so that closing it through the panel still asks.
  if (details_) {
    details_->mark_disconnected();
    if (!details_->unsaved_yaml_name()) details_.clear();
  }
  // These names came from the old terminal. With context_ empty, the contexts callback of the next
  // load fills in the chosen one.
  context_.reset();
  namespace_.reset();
  contexts_.clear();
  namespaces_.clear();
  namespaces_loaded_ = false;
  reset_list();
  // This runs on a later turn of the event loop, after the fields below are set, so the selects
  // show what the fields hold by then.
  QTimer::singleShot(0, this, [self = QPointer(this)] {
    if (self) self->sync_selects();
  });
  terminal_ = std::move(target);
  active_ = active;
  // Called even when the panel is not active, since its first steps are what drop the old
  // terminal's load.
  start_panel_query(true);
  render();
}

void KubernetesPanel::reset_list() {
  // The model shares this list through the same pointer, so it is replaced and not emptied in
  // place. The view keeps the old rows until the next render, which the callers bring about
  // through start_panel_query.
  resources_ = std::make_shared<const std::vector<ResourceRow>>();
  selected_row_id_.reset();
  list_->scrollToTop();
}

// Ends whatever load is running and begins a new one if there is an active terminal. Raising
// generation_ comes first in that: if it goes from 4 to 5, a late result stamped 4 no longer
// matches and is dropped by the sink.
void KubernetesPanel::start_panel_query(bool reload_contexts) {
  // Until the namespaces have arrived, a caller's false is overruled. Picking another kind during
  // the first load, for example, cancels that load, so the new one has to read the contexts and
  // namespaces again.
  const bool reload = reload_contexts || !namespaces_loaded_;
  ++generation_;
  query_task_.reset();
  reads_.restart();
  loading_ = false;
  if (!terminal_ || !active_) return render();
  loading_ = true;
  error_.reset();
  // The last value records whether rows are on show now. The load hands it back with each page,
  // and rows_page uses it to choose between filling the list step by step and waiting for the end.
  LoadSnapshot snapshot{context_, namespace_, kind_, generation_, reload, !resources_->empty()};
  QPointer<KubernetesPanel> self(this);
  LoadHooks hooks;
  hooks.send = port_sender(terminal_->port);
  // Delayed steps go through reads_, which is restarted with each new load. The weak pointer
  // covers a step that is asked for after the panel is gone.
  hooks.later = [self](std::chrono::milliseconds delay, std::function<void()> task) {
    if (self) self->reads_.after(delay, std::move(task));
  };
  hooks.in_background = [](std::function<void()> job) { base::Executor::shared().post(std::move(job)); };
  // Qt widgets may be touched only on the UI thread, so work done in the background has to come
  // back through this hook.
  hooks.on_caller = [](std::function<void()> task) { ui::post_to_ui(std::move(task)); };
  query_task_ = start_panel_load(std::move(hooks), snapshot, load_sink());
  render();
}

// The callbacks hold a weak pointer, as a load can outlast the panel. All but not_connected also
// compare the generation before they touch a field; not_connected is given none.
LoadSink KubernetesPanel::load_sink() {
  QPointer<KubernetesPanel> weak(this);
  LoadSink sink;
  sink.not_connected = [weak] {
    KubernetesPanel* const self = weak.data();
    if (!self) return;
    self->error_ = i18n::localize("tools.not_connected").toStdString();
    self->render();
  };
  sink.command_sent = [weak](std::uint64_t generation) {
    KubernetesPanel* const self = weak.data();
    if (!self || generation != self->generation_) return;
    self->error_.reset();
    self->render();
  };
  sink.contexts = [weak](std::vector<std::string> names, std::string chosen, std::uint64_t generation) {
    KubernetesPanel* const self = weak.data();
    if (!self || generation != self->generation_) return;
    // Compared before context_ is overwritten: rows of another context must not stay on show under
    // the new name. With the same context, as on a plain refresh, the rows remain while new ones
    // are read.
    if (self->context_ != chosen) self->resources_ = std::make_shared<const std::vector<ResourceRow>>();
    self->context_ = std::move(chosen);
    self->contexts_ = std::move(names);
    self->sync_selects();
    self->render();
  };
  sink.namespaces = [weak](std::optional<std::string> chosen, std::vector<std::string> names,
                           std::uint64_t generation) {
    KubernetesPanel* const self = weak.data();
    if (!self || generation != self->generation_) return;
    self->namespace_ = std::move(chosen);
    self->namespaces_ = std::move(names);
    // From here on the namespace select is enabled, and a change of kind or namespace can load
    // without reading the contexts again.
    self->namespaces_loaded_ = true;
    self->sync_selects();
    self->render();
  };
  // Returns false when the panel is gone or a newer load has begun. During a refresh of, say, 300
  // rows the pages are not shown, since the list would shrink to the first page and grow again;
  // the finished callback swaps in the whole result. An empty list fills page by page.
  sink.rows_page = [weak](const std::vector<ResourceRow>& rows, std::uint64_t generation, bool had_rows) {
    KubernetesPanel* const self = weak.data();
    if (!self || generation != self->generation_) return false;
    if (!had_rows) {
      self->resources_ = std::make_shared<const std::vector<ResourceRow>>(rows);
      self->render();
    }
    return true;
  };
  sink.finished = [weak](RowsResult result, std::uint64_t generation) {
    KubernetesPanel* const self = weak.data();
    if (!self || generation != self->generation_) return;
    // A failure sets the error but leaves the rows alone, so the user still has the last ones
    // read, with the message above them.
    self->loading_ = false;
    if (result)
      self->resources_ = std::make_shared<const std::vector<ResourceRow>>(std::move(*result));
    else
      self->error_ = std::move(result.error());
    self->render();
  };
  return sink;
}

void KubernetesPanel::handle_kubernetes_action(const app::KubernetesCommand& action) {
  // A text that the command doesn't carry becomes nullopt, which SelectNamespace passes on to mean
  // all namespaces.
  const auto text = [&](std::size_t i) -> std::optional<std::string> {
    return i < action.texts.size() ? std::optional(action.texts[i]) : std::nullopt;
  };
  switch (action.kind) {
    case Kind::Refresh: start_panel_query(true); break;
    case Kind::SelectContext:
      if (auto t = text(0)) select_context(*t);
      break;
    case Kind::SelectNamespace: select_namespace(text(0)); break;
    case Kind::SelectKind:
      if (const auto kind = action.number ? kind_from_index(std::uint64_t(*action.number)) : std::nullopt)
        select_kind(*kind);
      break;
    case Kind::SelectSection:
      if (action.number && *action.number >= 0) select_section(std::uint64_t(*action.number));
      break;
    case Kind::OpenResource:
      if (action.texts.size() == 2) open_resource(action.texts[0], action.texts[1]);
      break;
    case Kind::RunResourceAction:
      // The second number is the kind of the row when its menu was opened. If the list has changed
      // to another kind since, the same name could mean another object, so the command is dropped.
      if (action.texts.size() != 2 || action.second != static_cast<std::int64_t>(kind_)) return;
      open_resource(action.texts[0], action.texts[1]);
      if (KubernetesDetails* const details = details_.data();
          details && action.number && *action.number >= 0 && *action.number <= 2)
        details->edits().request_when_loaded(static_cast<MutationKind>(*action.number));
      break;
    case Kind::OperationSucceeded:
      // An operation can end after the user has moved to another terminal or context, where a
      // reload would be of no use. The contexts are not read again, since the change concerns only
      // resources.
      if (terminal_ && action.number && std::uint64_t(*action.number) == terminal_->tab.id && text(0) == context_)
        start_panel_query(false);
      break;
    case Kind::CloseDetails:
      // The dialog's guard asks about an edited YAML and keeps it open until answered.
      if (details_dialog_ && details_ && details_->unsaved_yaml_name()) return details_dialog_->cancel();
      close_details();
      break;
    case Kind::DiscardAndCloseDetails: close_details(); break;
    default:
      // Everything else is the details view's.
      if (details_) details_->apply_kubernetes_action(action);
      // Leaves before the sync and render below, since none of the panel's own fields has changed.
      return;
  }
  // This matters for refused commands too: if a picked context is no longer in the list, context_
  // is unchanged and the select is set back to it.
  sync_selects();
  render();
}

void KubernetesPanel::select_context(const std::string& context) {
  // A name that has left the list since the click is ignored, and so is the current context, whose
  // rows would otherwise be cleared for nothing.
  if (std::ranges::find(contexts_, context) == contexts_.end() || context_ == context) return;
  context_ = context;
  namespace_.reset();
  namespaces_.clear();
  // Namespaces belong to a context, so the old ones are dropped and the namespace select stays
  // disabled until the new ones arrive.
  namespaces_loaded_ = false;
  reset_list();
  start_panel_query(true);
}

void KubernetesPanel::select_namespace(std::optional<std::string> ns) {
  if (ns == namespace_) return;
  // An empty value means all namespaces and needs no lookup; a name must still be in the list.
  if (ns && std::ranges::find(namespaces_, *ns) == namespaces_.end()) return;
  namespace_ = std::move(ns);
  reset_list();
  start_panel_query(false);
}

void KubernetesPanel::select_kind(ResourceKind kind) {
  if (kind == kind_) return;
  // resource_kind_ remembers the choice for a return from the nodes section, where kind_ is Node.
  kind_ = resource_kind_ = kind;
  section_ = 0;
  reset_list();
  start_panel_query(false);
}

void KubernetesPanel::select_section(std::uint64_t section) {
  // There are two sections, 0 for resources and 1 for nodes. With ConfigMap chosen, going to 1
  // makes kind_ Node, and going back to 0 restores ConfigMap from resource_kind_.
  if (section >= 2 || section == section_) return;
  section_ = section;
  kind_ = section == 1 ? ResourceKind::Node : resource_kind_;
  reset_list();
  start_panel_query(false);
}

void KubernetesPanel::open_resource(const std::string& ns, const std::string& name) {
  if (!terminal_ || !context_) return;
  const auto found =
      std::ranges::find_if(*resources_, [&](const ResourceRow& r) { return r.namespace_ == ns && r.name == name; });
  if (found == resources_->end()) return;
  // This refers into the list held by resources_, so nothing may replace that list before the
  // details are built from the row below.
  const ResourceRow& row = *found;
  selected_row_id_ = row_id_of(row);
  // Another resource takes the place of the one on show without asking.
  if (details_dialog_) {
    // Disconnected before it closes, so that the old dialog's signals no longer reach the panel
    // while its successor is being set up.
    details_dialog_->disconnect(this);
    details_dialog_->cancel_unguarded();
  }
  // The last field of the reference is the container; left empty, the view opens on the whole
  // object.
  auto* details = new KubernetesDetails(ResourceRef{row.name, row.namespace_, row.kind, std::nullopt}, *context_,
                                        port_sender(terminal_->port), row.status, parse_workers_);
  details_ = details;
  // The dialog is the window's, beside the workspace: the details' actions go on from here.
  details->set_action_origin(this);
  details->edits().set_terminal_number(terminal_->tab.id);
  QPointer<KubernetesDetails> opened(details);
  // The dialog may go down with the window the panel stands in, so it holds a weak token,
  // not the panel.
  details_dialog_ = open_details_dialog(details, window(), [alive = std::weak_ptr<int>(alive_), this, opened] {
    // Only the dialog of the details on show gives the focus back.
    if (alive.expired() || details_ != opened) return;
    details_.clear();
    list_->setFocus(Qt::OtherFocusReason);
  });
}

void KubernetesPanel::close_details() {
  // Cleared before the dialog closes: its callback then finds a details_ other than the view it
  // was opened with and returns early, so the focus is set once, below.
  details_.clear();
  if (details_dialog_) details_dialog_->cancel_unguarded();
  details_dialog_.clear();
  list_->setFocus(Qt::OtherFocusReason);
}

void KubernetesPanel::sync_selects() {
  // Raised while code sets the controls, so that the section and kind handlers don't take these
  // changes for the user's.
  syncing_ = true;
  std::vector<QString> contexts;
  std::optional<int> chosen;
  for (const auto& c : contexts_) {
    if (context_ == c) chosen = int(contexts.size());
    contexts.push_back(QString::fromUtf8(c));
  }
  context_select_->set_items(std::move(contexts), chosen);
  std::vector<QString> namespaces{i18n::localize("k8s.all")};
  // Row 0 is the option for all namespaces, so the names start at 1. With dev and prod loaded and
  // prod chosen, the row is 2. A chosen namespace that is not in the list leaves no row chosen.
  std::optional<int> ns_chosen = namespace_ ? std::nullopt : std::optional(0);
  for (const auto& n : namespaces_) {
    if (namespace_ == n) ns_chosen = int(namespaces.size());
    namespaces.push_back(QString::fromUtf8(n));
  }
  namespace_select_->set_items(std::move(namespaces), ns_chosen);
  kind_select_->set_options(kind_labels(), kind_row(kind_));
  if (sections_->currentIndex() != int(section_)) sections_->setCurrentIndex(int(section_));
  syncing_ = false;
}

void KubernetesPanel::retranslate() {
  for (const auto& [label, key] : row_labels_) label->setText(i18n::localize(key));
  sections_->setTabText(0, i18n::localize("k8s.resources"));
  sections_->setTabText(1, i18n::localize("k8s.nodes"));
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  search_->setPlaceholderText(i18n::localize("k8s.search"));
  // The namespace select has to be refilled as well, because its handler knows the first option by
  // comparing it with the text of the current language.
  sync_selects();
  render();
}

void KubernetesPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void KubernetesPanel::render() {
  tool_panel::show_busy(*refresh_, loading_);
  context_select_->setEnabled(!contexts_.empty());
  // Cluster-scoped kinds such as Node have no namespace, so the row would have no effect on them.
  namespace_row_->setVisible(!kind_info(kind_).cluster_scoped);
  namespace_select_->setEnabled(context_ && namespaces_loaded_);
  kind_row_->setVisible(section_ == 0);
  // This line tells of a reload above rows that are on show. Without rows, render_list puts the
  // reading in place of the list instead.
  reading_->setVisible(loading_ && !resources_->empty());
  error_line_->setVisible(error_.has_value());
  if (error_) tool_panel::show_notice(error_line_, i18n::localize("k8s.failed", {{"error", *error_}}), "danger");
  render_list();
}

void KubernetesPanel::render_list() {
  const std::string needle = search_needle(search_query_.toStdString());
  // Holds positions in resources_, not rows: if the first and third of three rows match, it is {0,
  // 2} and the count reads 2. The model gets both, so filtering copies no row.
  std::vector<int> visible;
  visible.reserve(resources_->size());
  for (std::size_t i = 0; i < resources_->size(); ++i)
    if (resource_matches_search((*resources_)[i], needle)) visible.push_back(int(i));
  const std::string count = std::to_string(visible.size());
  const std::string ns_count = std::to_string(namespaces_.size());
  tool_panel::set_label_text(count_, i18n::localize("k8s.count", {{"count", count}, {"namespaces", ns_count}}));
  // Keep the row under the keyboard across a reload.
  std::optional<std::string> current;
  // The row is remembered by its id, since a reload or a new filter can move it to another
  // position. It has to be read before set_rows replaces the rows it is looked up in.
  if (const auto* row = model_->row_at(list_->currentIndex().row())) current = row_id_of(*row);
  // Noted now, because visible is moved into the model on the next line and can't be asked
  // afterwards.
  const bool any = !visible.empty();
  model_->set_rows(resources_, std::move(visible), selected_row_id_);
  if (current)
    for (int i = 0; i < model_->rowCount(); ++i)
      if (row_id_of(*model_->row_at(i)) == *current) {
        list_->setCurrentIndex(model_->index(i));
        break;
      }
  // Rows win over a running load and over an error. Without rows, a load shows the reading page,
  // and a finished one shows the empty text or, after a failure, the blank page, since the error
  // line above already says what happened.
  if (any) {
    list_stack_->setCurrentWidget(list_);
  } else if (loading_) {
    list_stack_->setCurrentWidget(list_reading_);
  } else if (!error_) {
    empty_->setText(i18n::localize(needle.empty() ? "k8s.empty" : "k8s.no_matches"));
    list_stack_->setCurrentWidget(empty_);
  } else {
    list_stack_->setCurrentIndex(3);
  }
}

void KubernetesPanel::open_menu(const QPoint& global, const ResourceRow& row) {
  auto* menu = new shared::Menu("k8s-resource-menu", this);
  // The panel is the menu's parent, so without this attribute each opened menu would stay in
  // memory until the panel is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup returns at once and the user picks an item later, when the row passed in may be gone, so
  // the actions hold their own copies.
  const std::string ns = row.namespace_;
  const std::string name = row.name;
  const ResourceKind kind = row.kind;
  // Where the details view runs no operations, the menu is left with copying the name.
  const auto operations = KubernetesDetails::runs_operations() ? operations_of(kind) : std::vector<std::int64_t>{};
  for (const std::int64_t operation : operations) {
    // Sets delete, the one operation that can't be taken back, apart from the others.
    if (operation == 2) menu->add_separator_once();
    menu->add_item(std::string("k8s-menu-") + (operation == 0   ? "edit"
                                               : operation == 1 ? "restart"
                                                                : "delete"),
                   i18n::localize(operation_key(operation)), [this, ns, name, operation, kind] {
                     // The kind travels with the command so that the handler can tell whether the
                     // list still shows the same kind.
                     dispatch({Kind::RunResourceAction, {ns, name}, operation, static_cast<std::int64_t>(kind)});
                   });
    // add_item appends, so the last action is the one just added.
    menu->actions().back()->setIcon(shared::kit_icon(operation_icon(operation)));
  }
  menu->add_separator_once();
  menu->add_item("k8s-menu-copy-name", i18n::localize("k8s.copy_name"), [this, name] {
    dispatch({Kind::CopyText, {name}});
  });
  menu->actions().back()->setIcon(shared::kit_icon("icons/copy.svg"));
  menu->popup(global);
}

}  // namespace korvane::kubernetes

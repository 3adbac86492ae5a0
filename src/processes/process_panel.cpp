/*
 * Shows the process list of the terminal the panel follows and keeps it fresh.
 * start_process_refresh schedules a probe, the probe runs a script over the terminal's port, and
 * apply() files the parsed result under the tab's key, redraws and schedules the next probe. After
 * that, command lines are fetched separately for processes that share a name and merged into the
 * same state. render() chooses which parts are visible, and render_list() filters, sorts and fills
 * the rows. Clicks on refresh, sort, details and end are dispatched as actions, not carried out
 * here.
 */
#include "processes/process_panel.h"

#include <QContextMenuEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <ctime>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "processes/command_lines.h"
#include "processes/process_rows.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::processes {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

using tool_panel::text_label;

// The closing std::get relies on Failed being the only alternative left. A new kind of notice
// needs its own branch above, or std::get throws.
QString notice_text(const ProcessNotice& notice) {
  if (std::holds_alternative<process_notice::NotConnected>(notice))
    return i18n::localize("processes.panel.not_connected");
  if (const auto* u = std::get_if<process_notice::Unsupported>(&notice))
    return u->system ? i18n::localize("processes.panel.unsupported_system", {{"system", *u->system}})
                     : i18n::localize("processes.panel.unsupported");
  return i18n::localize("tools.read_failed", {{"error", std::get<process_notice::Failed>(notice).error}});
}

}  // namespace

// Both readers use `later`, and command_lines_ moves it away, so reads_ has to be initialised
// first.
ProcessPanel::ProcessPanel(QWidget* parent, terminal::RunLater later)
    : QWidget(parent), reads_(this, later), command_lines_(this, std::move(later)) {
  shared::install_kit();
  ui::set_element_id(this, "processes");
  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.5));
  column->setSpacing(s.px(0.5));

  loading_ = new shared::ReadingRow("processes-loading", 2, this);
  column->addWidget(loading_);

  header_ = new QWidget(this);
  auto header = tool_panel::make_header(
      "processes", header_, [this] { ui::dispatch_action(this, app::action_value(ActionId::RefreshProcesses)); });
  header_->setLayout(header.layout);
  header.layout->setContentsMargins(0, 0, 0, 0);
  summary_ = header.summary;
  refresh_ = header.refresh;
  column->addWidget(header_);

  message_ = text_label("processes-message", "small", "muted", this);
  message_->setWordWrap(true);
  column->addWidget(message_);
  truncated_ = text_label("processes-truncated", "xsmall", "warning", this);
  truncated_->setWordWrap(true);
  column->addWidget(truncated_);

  // The search keeps its placeholder whole; where the sort buttons leave it too little
  // room beside them, they stand under it.
  tools_ = new QWidget(this);
  // The row's own width hint is ignored, so the search and sort buttons do not force the panel
  // wider. fit_tools() arranges them in whatever width the row is given.
  tools_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Brings the row's resize and layout events to eventFilter(), which calls fit_tools().
  tools_->installEventFilter(this);
  tools_layout_ = new QBoxLayout(QBoxLayout::LeftToRight, tools_);
  tools_layout_->setContentsMargins(0, 0, 0, 0);
  tools_layout_->setSpacing(s.px(0.25));
  sorts_ = new QWidget(tools_);
  auto* tools = new QHBoxLayout(sorts_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(s.px(0.25));
  search_ = new shared::TextInput("processes-search", {}, tools_);
  search_->set_least_by_placeholder();
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  // Filters the snapshot already held, without a new read. Passing false lets the rows take their
  // new order even with the pointer over the list.
  search_->on_change([this](const QString& text) {
    query_ = text;
    if (const auto* state = current_state(); state && state->snapshot) render_list(*state->snapshot, false);
    rows_->scrollToTop();
  });
  sort_memory_ = new shared::Button("processes-sort-memory", QString(), shared::ButtonVariant::Ghost, sorts_);
  sort_cpu_ = new shared::Button("processes-sort-cpu", QString(), shared::ButtonVariant::Ghost, sorts_);
  for (auto [button, key] :
       {std::pair{sort_memory_, app::ProcessSortKey::Memory}, {sort_cpu_, app::ProcessSortKey::Cpu}}) {
    button->set_size(shared::ButtonSize::Small);
    // The click does not touch sort_; that changes in sort_processes().
    button->on_click([this, key] {
      ui::dispatch_action(this, app::action_value(ActionId::SortProcesses, app::ProcessSortChoice{key}));
    });
  }
  count_ = text_label("processes-count", "xsmall", "muted", sorts_);
  shared::set_mono(count_);
  tools->addWidget(sort_memory_);
  tools->addWidget(sort_cpu_);
  tools->addWidget(count_);
  tools_layout_->addWidget(search_, 1);
  tools_layout_->addWidget(sorts_, 0, Qt::AlignLeft);
  column->addWidget(tools_);

  list_box_ = new tool_panel::RowList("processes-list", "processes-rows", "processes-empty", this);
  rows_ = list_box_->rows();
  model_ = new ProcessListModel(rows_);
  rows_->setModel(model_);
  rows_->setItemDelegate(new ProcessCardDelegate(rows_));
  rows_->setContextMenuPolicy(Qt::DefaultContextMenu);
  list_box_->watch(this);
  // Activating a row and clicking it lead to the same action. Rows are resolved to an entry at
  // that moment, since a refresh may have replaced them.
  rows_->on_activate([this](int row) {
    if (const auto* e = model_->entry_at(row)) dispatch_show(e->pid);
  });
  connect(rows_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (const auto* e = model_->entry_at(index.row())) dispatch_show(e->pid);
  });
  empty_ = list_box_->empty();
  column->addWidget(list_box_, 1);
  column->addStretch(0);

  setFocusProxy(search_);
  // Fills in the texts left empty above. It touches the search, the buttons and the list, so all
  // of them must exist by now.
  retranslate();
}

void ProcessPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

// The order matters: the new placeholder and sort labels change the widths that fit_tools()
// measures, so it runs after both.
void ProcessPanel::retranslate() {
  search_->setPlaceholderText(i18n::localize("processes.panel.search"));
  search_->updateGeometry();
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  render_sort_buttons();
  fit_tools();
  // Drawn explicitly, because render() skips a snapshot that is already listed and the rows would
  // keep the old language.
  if (const auto* state = current_state(); state && state->snapshot) render_list(*state->snapshot);
  render();
}

// An unchanged target returns early, so repeated calls do not restart the read in progress. Hiding
// the panel also passes through the restart, which then schedules nothing.
void ProcessPanel::set_process_target(std::optional<PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  target_ = std::move(target);
  shown_ = shown;
  start_process_refresh();
  render();
}

// Begins the cycle anew, at once unless a first delay is given. refreshing_ is cleared here
// because otherwise only apply() clears it, and a probe cut off by the restart may never get
// there. With no target, or while hidden, the cycle stops.
void ProcessPanel::start_process_refresh(std::optional<std::chrono::milliseconds> first_delay) {
  reads_.restart();
  command_lines_.restart();
  refreshing_ = false;
  if (target_ && shown_) schedule(first_delay.value_or(0ms));
  render();
}

// Each probe is scheduled by the apply() of the one before, so a slow host delays the next read
// instead of piling reads up.
void ProcessPanel::schedule(std::chrono::milliseconds delay) {
  reads_.after(delay, [this] { probe(); });
}

void ProcessPanel::probe() {
  if (!target_) return;
  // Fixed at the time of asking, so the reply is filed under the tab it came from even if the
  // panel follows another by then.
  const TabKey key = tab_key(target_->tab);
  auto reply = target_->port->run(process_script());
  // A port that gives no reply still goes through apply(), so the outcome is filed and another try
  // is scheduled.
  if (!reply) {
    apply(key, terminal::exec_outcome::NoAnswer{});
    return;
  }
  const std::uint64_t generation = target_->port->session();
  refreshing_ = true;
  render();
  // The parser captures the baseline and session number by value and does not touch the panel, so
  // later changes to the state cannot affect a parse under way.
  auto parse = [before = states_.at(key).baseline, generation](const terminal::ExecOutput& output) {
    return read_processes(output, before, generation, std::time(nullptr));
  };
  reads_.read_parsed(std::move(reply), std::move(parse),
                     [this, key](ParsedProcesses parsed) { apply(key, std::move(parsed)); });
}

// file_processes stores the result and returns the wait before the next probe. The command lines
// come last because they are chosen from the snapshot just filed.
void ProcessPanel::apply(const TabKey& key, ParsedProcesses parsed) {
  refreshing_ = false;
  const auto delay = file_processes(states_.at(key), std::move(parsed));
  render();
  schedule(delay);
  read_command_lines(key);
}

// Looks up command lines for processes whose name occurs more than once. Known lines are carried
// over and only the missing ones are asked for: with ten such processes and seven known, at most
// three are requested. Replacing the map drops lines of processes that ended or no longer share a
// name.
void ProcessPanel::read_command_lines(const TabKey& key) {
  auto& state = states_.at(key);
  // The port belongs to the current target, so a result filed for another tab must not send its
  // PIDs there.
  if (!state.snapshot || !target_ || tab_key(target_->tab) != key) return;
  std::map<ProcessKey, std::string> kept;
  std::vector<ProcessKey> missing;
  for (const ProcessKey& k : repeated_name_keys(*state.snapshot)) {
    // A key joins the PID with the start ticks, so a reused PID does not inherit the old process's
    // line. Keys beyond the limit are left for a later cycle.
    if (auto found = state.command_lines.find(k); found != state.command_lines.end())
      kept.insert(*found);
    else if (missing.size() < kCommandLinesAtOnce)
      missing.push_back(k);
  }
  state.command_lines = std::move(kept);
  if (missing.empty()) return;
  std::vector<std::uint32_t> pids;
  for (const auto& k : missing) pids.push_back(k.pid);
  auto reply = target_->port->run(command_lines_command(pids));
  if (!reply) return;
  command_lines_.read_parsed(
      std::move(reply),
      [](const terminal::ExecOutput& output) { return processes::read_command_lines(output.bytes, output.cut); },
      [this, key, missing](tool_panel::ParsedReply<std::map<std::uint32_t, std::string>> parsed) {
        // The reply may be something other than lines, or the panel may have moved to another tab;
        // both end here without a change.
        const auto* lines = std::get_if<std::map<std::uint32_t, std::string>>(&parsed);
        if (!lines || !target_ || tab_key(target_->tab) != key) return;
        // Looked up again instead of capturing `state`, since this runs later and the reference
        // might no longer hold.
        auto& now = states_.at(key);
        // A PID missing from the reply gets no line, so it counts as missing again after the next
        // probe.
        for (const ProcessKey& k : missing)
          if (auto found = lines->find(k.pid); found != lines->end()) now.command_lines[k] = found->second;
        // The snapshot is the same one as before, so render() would not redraw the rows; the list
        // is drawn directly.
        if (const auto* shown = current_state(); shown == &now && shown->snapshot) render_list(*shown->snapshot);
      });
}

// The rows are not held in place here: the user asked for a new order, so it shows at once and
// from the top.
void ProcessPanel::sort_processes(SortKey key) {
  sort_ = choose_sort(sort_, key);
  render_sort_buttons();
  if (const auto* state = current_state(); state && state->snapshot) render_list(*state->snapshot, false);
  rows_->scrollToTop();
}

void ProcessPanel::forget_terminal(const app::TabRef& tab) {
  states_.forget(tab);
}

const ProcessTerminalState* ProcessPanel::current_state() const {
  return states_.current(target_);
}

// Returns a copy, which stays valid when the next probe replaces the snapshot.
std::optional<ProcessEntry> ProcessPanel::process_entry_of(std::uint32_t pid) const {
  const auto* state = current_state();
  const ProcessEntry* e = state && state->snapshot ? find_process(*state->snapshot, pid) : nullptr;
  return e ? std::optional(*e) : std::nullopt;
}

std::optional<ProcessDetails> ProcessPanel::process_details_of(std::uint32_t pid) const {
  const auto* state = current_state();
  if (!state || !state->snapshot) return std::nullopt;
  // The namespace is spelled out because the bare name would find this method, not the free
  // function.
  return processes::process_details_of(*state->snapshot, pid);
}

void ProcessPanel::render() {
  const auto* state = current_state();
  const auto* notice = state && state->notice ? &*state->notice : nullptr;
  const bool failed = notice && std::holds_alternative<process_notice::Failed>(*notice);
  // The reading row, the list or neither is shown, depending on these three facts. `listing` must
  // imply a snapshot, since the code below dereferences it without a further test.
  const auto faces = tool_panel::faces_of(state && state->snapshot, notice != nullptr, failed);
  const bool list = faces.listing;
  loading_->setVisible(faces.reading);
  header_->setVisible(list);
  tools_->setVisible(list);
  list_box_->setVisible(list);
  // A notice does not hide the list by itself, so a message can stand above the rows of an earlier
  // read.
  message_->setVisible(notice != nullptr);
  if (notice) tool_panel::show_notice(message_, notice_text(*notice), failed ? "danger" : "muted");
  tool_panel::show_busy(*refresh_, refreshing_);
  truncated_->setVisible(list && state->snapshot->truncated);
  if (!list) return;
  const auto& snapshot = *state->snapshot;
  const auto n = snapshot.entries.size();
  summary_->setText(i18n::localize(i18n::plural_key("processes.panel.summary", n),
                                   {{"count", std::to_string(n)}, {"seconds", "15"}}));
  summary_->setToolTip(summary_->text());
  truncated_->setText(i18n::localize(i18n::plural_key("processes.panel.truncated", n), {{"count", std::to_string(n)}}));
  // render() also runs when only the busy mark changes, so the rows are rebuilt just for a
  // different snapshot. Any other change to the list has to call render_list() itself.
  if (listed_.get() != &snapshot) render_list(snapshot);
}

// An open menu counts as well, because the pointer is then over the menu and not over the rows it
// belongs to.
bool ProcessPanel::pointer_on_list() const {
  const QWidget* const menu = menu_.data();
  return rows_->viewport()->underMouse() || (menu && menu->isVisible());
}

// With keep_places set and the pointer on the list, the keys now shown are handed to
// keep_shown_order, so a refresh does not shift rows just before a click. Searching and sorting
// pass false.
void ProcessPanel::render_list(const ProcessSnapshot& snapshot, bool keep_places) {
  const auto* state = current_state();
  auto rows = visible_rows(snapshot, query_.toStdString(), sort_);
  if (keep_places && pointer_on_list()) {
    std::vector<ProcessKey> shown;
    for (int row = 0; row < model_->rowCount(); ++row)
      if (const auto* e = model_->entry_at(row)) shown.push_back({e->pid, e->start_ticks});
    rows = keep_shown_order(shown, snapshot, std::move(rows));
  }
  // Keep the row under the keyboard across a refresh.
  std::optional<std::uint32_t> current;
  // Read before set_rows replaces the rows, and noted by PID because the process may move, say
  // from row 3 to row 7. Without a current index the row is -1, which entry_at has to accept.
  if (const auto* e = model_->entry_at(rows_->currentIndex().row())) current = e->pid;
  const bool empty = rows.empty();
  count_->setText(QString::number(rows.size()));
  // Remembers which snapshot the rows come from; render() compares against it.
  listed_ = state ? state->snapshot : nullptr;
  model_->set_command_lines(state ? state->command_lines : std::map<ProcessKey, std::string>{});
  model_->set_rows(listed_, std::move(rows));
  if (current)
    tool_panel::reselect(*rows_, model_->rowCount(), [&](int row) {
      const ProcessEntry* e = model_->entry_at(row);
      return e && e->pid == *current;
    });
  // A search of nothing but spaces counts as blank when choosing this text.
  empty_->setText(i18n::localize(query_.trimmed().isEmpty() ? "processes.panel.empty" : "processes.panel.no_match"));
  list_box_->show_rows(!empty);
}

// Only the current sort key gets an arrow and the stronger variant. The tooltip names the order
// not in use: with memory descending, its button offers ascending, while the CPU button offers
// descending.
void ProcessPanel::render_sort_buttons() {
  auto set = [this](shared::Button* button, SortKey key, std::string_view icon, const QString& label,
                    std::string_view most, std::string_view least) {
    const bool current = sort_.key == key;
    button->set_label(label);
    button->set_icon(icon);
    button->set_trailing_icon(current ? (sort_.descending ? "icons/arrow-down.svg" : "icons/arrow-up.svg") : "");
    button->set_variant(current ? shared::ButtonVariant::Secondary : shared::ButtonVariant::Ghost);
    button->setToolTip(i18n::localize(current && sort_.descending ? least : most));
    button->setAccessibleDescription(button->toolTip());
  };
  set(sort_memory_, SortKey::Memory, "icons/memory-stick.svg", i18n::localize("processes.memory"),
      "processes.sort.memory_descending", "processes.sort.memory_ascending");
  set(sort_cpu_, SortKey::Cpu, "icons/cpu.svg", QStringLiteral("CPU"), "processes.sort.cpu_descending",
      "processes.sort.cpu_ascending");
}

void ProcessPanel::dispatch_show(std::uint32_t pid) {
  ui::dispatch_action(this, app::action_value(ActionId::ShowProcess, app::ProcessId{pid}));
}

void ProcessPanel::open_menu(const QPoint& global, std::optional<std::uint32_t> pid) {
  // Without a row under the pointer the menu has nothing to offer.
  if (!pid) return;
  auto* menu = new shared::Menu("processes-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Kept so that pointer_on_list() can tell whether the menu is still open.
  menu_ = menu;
  // The handlers run after this method has returned, as popup() does not wait, so they capture the
  // plain number.
  const std::uint32_t p = *pid;
  menu->add_item("processes-menu-details", i18n::localize("tools.menu.details"), [this, p] { dispatch_show(p); });
  // back() is the item just added, so the icon must be set before anything else joins the menu.
  menu->actions().back()->setIcon(shared::kit_icon("icons/info.svg"));
  menu->add_separator_once();
  for (bool force : {false, true}) {
    menu->add_item(
        force ? "processes-menu-kill" : "processes-menu-end",
        i18n::localize(force ? "processes.menu.kill" : "processes.menu.end"), [this, p, force] {
          ui::dispatch_action(this, app::action_value(ActionId::EndProcess, app::EndProcessPayload{p, force}));
        });
    menu->actions().back()->setIcon(shared::kit_icon(force ? "icons/octagon-x.svg" : "icons/circle-stop.svg"));
  }
  menu->popup(global);
}

// Measures the search's smallest width, the gap and the sort buttons. With 180 + 4 + 150 = 334 px
// needed, a row of 340 keeps them side by side and one of 320 puts the buttons below.
void ProcessPanel::fit_tools() {
  const int beside = search_->minimumSizeHint().width() + tools_layout_->spacing() + sorts_->sizeHint().width();
  const auto direction = tools_->width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Changing the direction causes another layout request, which comes back here through
  // eventFilter(); this return ends the round.
  if (tools_layout_->direction() == direction) return;
  tools_layout_->setDirection(direction);
  tools_layout_->activate();
}

// Events of the tools row are only observed and passed on. Context menu events of the other
// watched objects are consumed, so the view does not handle them again.
bool ProcessPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tools_) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) fit_tools();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::ContextMenu) {
    const auto [index, global] = shared::context_menu_target(*rows_, *static_cast<QContextMenuEvent*>(event));
    const auto* entry = model_->entry_at(index.row());
    // An empty spot in the list has no entry and passes no PID, and open_menu() then shows
    // nothing.
    open_menu(global, entry ? std::optional(entry->pid) : std::nullopt);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::processes

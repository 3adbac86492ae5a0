/*
 * Lists the saved port forwards with a search field and a switch on each row, and shows one of
 * three empty pages when no row is left. Changes in the hosts store, in the manager's states and
 * in the search text all end in refresh(), which rebuilds rows_, picks the page, restores the
 * selection and starts or stops the spinner. Clicks, keys and menu items change no forward here:
 * they are sent on as actions through dispatch(). selected_ holds a forward's id and not a row
 * number, so the choice outlives filtering and reordering.
 */
#include "forward/qt/forward_panel.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "forward/qt/forward_row_delegate.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/empty_state.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/new_item_selection.h"
#include "shared/panel_title.h"
#include "shared/plain_text.h"
#include "shared/row_tooltip.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"

namespace korvane::forward {
namespace {

using app::ActionId;

constexpr int kSpinnerTurnMs = 800;

QWidget* build_title() {
  // retranslate() finds the title again by this id, so the two names must stay equal.
  return new shared::PanelTitle("forward-panel-title", "icons/arrow-left-right.svg",
                                i18n::localize("forward.panel.title"));
}

// The switch takes the press before the list does: no selection, no double click.
class SwitchPresses : public QObject {
 public:
  // The view is the parent and frees this object, which is why build_list() can create it without
  // keeping a pointer. The filter sits on the viewport because an item view gets its mouse events
  // there.
  SwitchPresses(QAbstractItemView* view, std::function<void(hosts::Id)> toggle)
      : QObject(view), view_(view), toggle_(std::move(toggle)) {
    view->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
      return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Other buttons pass through, so a right click on the switch still opens the row's menu.
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = view_->indexAt(at);
    // The event's position, indexAt() and visualRect() all use viewport coordinates, so they can
    // be compared without mapping.
    if (!index.isValid() || !ForwardRowDelegate::switch_rect(view_->visualRect(index)).contains(at)) return false;
    if (type == QEvent::MouseButtonPress) {
      // The state of the draw the user saw, not a fresh one.
      const auto id = static_cast<hosts::Id>(index.data(ForwardRowsModel::IdRole).toLongLong());
      const bool active = index.data(ForwardRowsModel::ActiveRole).toBool();
      // Kept until the release, so a forward whose state changes while the button is down still
      // gets the request that the drawn switch promised.
      pressed_ = {id, active};
    } else if (type == QEvent::MouseButtonRelease && pressed_) {
      const auto [id, active] = *pressed_;
      pressed_.reset();
      // The sign carries the drawn state: forward 7 arrives as -7 if it was active and as 7 if
      // not. This works only for ids above zero.
      toggle_(active ? -id : id);
    }
    // True keeps the event from the list. Two quick clicks come as press, release, double click,
    // release; the first release empties pressed_, so the second finds nothing and the forward is
    // toggled once.
    return true;
  }

 private:
  QAbstractItemView* view_;
  std::function<void(hosts::Id)> toggle_;
  std::optional<std::pair<hosts::Id, bool>> pressed_;
};

}  // namespace

ForwardPanel::ForwardPanel(std::shared_ptr<host::HostStore> store, ForwardManager* manager, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), manager_(manager) {
  ui::set_element_id(this, "forward-panel");
  ui::set_key_context(this, "ForwardPanel");
  setFocusPolicy(Qt::StrongFocus);
  // Installed on the panel at once, because set_gaps() reaches it through layout().
  auto* column = new QVBoxLayout(this);
  // The other pages' margins, so that the headers and searches line up.
  set_gaps();
  build_header(column);
  search_input_ = new shared::TextInput("forward-search", i18n::localize("forward.panel.search"), this);
  search_input_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  column->addWidget(search_input_);
  pages_ = new QStackedWidget(this);
  column->addWidget(pages_, 1);
  // The list, its model and the empty pages must exist before wire_sources() runs, since the
  // callbacks set there call refresh(), which uses them all.
  build_list();
  build_empty_pages();
  wire_tooltips();
  wire_sources();
  wire_list();
  wire_actions();
  refresh();
}

void ForwardPanel::build_header(QVBoxLayout* column) {
  auto* header = new QHBoxLayout;
  header->addWidget(build_title(), 1);
  auto* add = new shared::IconButton("new-forward", "icons/plus.svg", i18n::localize("forward.menu.new"));
  add->on_click([this] { dispatch(ActionId::NewForward); });
  header->addWidget(add);
  column->addLayout(header);
}

void ForwardPanel::build_list() {
  list_ = new shared::ListView("forward-list", pages_);
  list_->set_bare(true);
  // Failures and notices wrap, so rows differ in height.
  list_->setUniformItemSizes(false);
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The model is given the address of rows_, not a copy. The vector's contents may be replaced,
  // but only inside model_->reset(), so that the list learns of it.
  model_ = new ForwardRowsModel(&rows_, list_);
  list_->setModel(model_);
  // The delegate asks for the angle through this callback, so an animation step needs no change to
  // the model, only a repaint.
  list_->setItemDelegate(new ForwardRowDelegate(
      model_, [this] { return spinner_angle(); }, list_));
  pages_->addWidget(list_);
  new SwitchPresses(list_, [this](hosts::Id signed_id) {
    // A negative id: the row showed the forward as active.
    if (signed_id < 0)
      dispatch(ActionId::StopForward, -signed_id);
    else
      dispatch(ActionId::StartForward, signed_id);
  });
  // About 30 frames a second: the integer division gives 33 ms. The timer only asks for repaints,
  // and the angle comes from spinner_clock_, so late or dropped frames do not slow the turning.
  spinner_.setInterval(1000 / 30);
  connect(&spinner_, &QTimer::timeout, list_->viewport(), qOverload<>(&QWidget::update));
  spinner_clock_.start();
}

void ForwardPanel::build_empty_pages() {
  no_matches_ = new shared::EmptyState("forward-no-matches", "icons/arrow-left-right.svg",
                                       i18n::localize("forward.panel.no_matches"), {}, pages_);
  pages_->addWidget(no_matches_);
  auto* empty =
      new shared::EmptyState("forward-empty", "icons/arrow-left-right.svg", i18n::localize("forward.panel.empty"),
                             i18n::localize("forward.panel.empty_hint"), pages_);
  auto* new_forward = new shared::Button("forward-empty-new", i18n::localize("forward.menu.new"));
  new_forward->set_size(shared::ButtonSize::Small);
  new_forward->set_icon("icons/plus.svg");
  new_forward->on_click([this] { dispatch(ActionId::NewForward); });
  empty->add_action(new_forward);
  empty_ = empty;
  pages_->addWidget(empty_);
  auto* no_hosts =
      new shared::EmptyState("forward-no-hosts", "icons/arrow-left-right.svg", i18n::localize("forward.panel.no_hosts"),
                             i18n::localize("forward.panel.no_hosts_hint"), pages_);
  auto* new_host = new shared::Button("forward-empty-new-host", i18n::localize("forward.panel.new_host"));
  new_host->set_size(shared::ButtonSize::Small);
  new_host->set_icon("icons/plus.svg");
  new_host->on_click([this] { dispatch(ActionId::NewHost); });
  no_hosts->add_action(new_host);
  no_hosts_ = no_hosts;
  pages_->addWidget(no_hosts_);
}

void ForwardPanel::wire_tooltips() {
  shared::with_row_tooltip(
      list_, "forward-tooltip", [this](const QModelIndex& index) -> std::optional<shared::RowNoteLine> {
        const ForwardRowData* row = model_->row(index.row());
        if (!row) return std::nullopt;
        // Over the switch its own text, elsewhere the subtitle in full.
        const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
        // The callback is told only the row, so the cursor's own position decides which of the two
        // texts is meant.
        if (ForwardRowDelegate::switch_rect(list_->visualRect(index)).contains(at))
          return shared::row_note_line("forward-toggle", {switch_text(row->status), {}, false});
        return shared::row_note_line("forward-tooltip", {QString::fromUtf8(row->subtitle), {}, false});
      });
}

// The hosts data, the manager's states and the search field each redraw the rows.
void ForwardPanel::wire_sources() {
  // The forwards already there are noted before watching begins. Otherwise the first change in the
  // store would make all of them look newly added to on_store_changed().
  for (const auto& f : store_->data().forwards) known_ids_.insert(f.id);
  // Both callbacks capture this panel, so the returned handles are kept for the destructor to take
  // them back. The manager may be null, and then there is nothing to watch.
  store_watch_ = store_->observe([this] { on_store_changed(); });
  if (manager_) manager_watch_ = manager_->observe([this] { refresh(); });
  search_input_->on_change([this](const QString& text) {
    search_ = text;
    refresh();
  });
}

void ForwardPanel::wire_list() {
  // Only a row the user selected counts: the list's focus-in makes its first row current
  // without selecting it, and that row must not become what Enter starts or Down leaves.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& chosen) {
    // Selections made by the panel itself are not the user's choice. An empty selection is ignored
    // as well, so selected_ keeps its id.
    if (syncing_ || chosen.indexes().isEmpty()) return;
    if (const ForwardRowData* row = model_->row(chosen.indexes().first().row())) selected_ = row->id;
  });
  connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (const ForwardRowData* row = model_->row(index.row())) {
      selected_ = row->id;
      toggle(row->id);
    }
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    std::optional<hosts::Id> target;
    // Below the last row indexAt() gives an invalid index, whose row is -1. With no row found,
    // `target` stays empty and the menu offers only a new forward.
    if (const ForwardRowData* row = model_->row(list_->indexAt(pos).row())) {
      target = row->id;
      // The row under the cursor becomes the selected one before the menu opens, so the highlight
      // shows which forward its items act on.
      selected_ = target;
      show_selection();
      list_->setFocus();
    }
    auto* menu = build_context_menu(target);
    // Each request builds a new menu whose parent is the window. Without this attribute the closed
    // ones would pile up until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(pos));
  });
}

void ForwardPanel::wire_actions() {
  app::on_action(this, ActionId::SelectNextForward, [this](const app::Action&) { move_selection(true); });
  app::on_action(this, ActionId::SelectPreviousForward, [this](const app::Action&) { move_selection(false); });
  app::on_action(this, ActionId::ToggleSelectedForward, [this](const app::Action&) { toggle_selected(); });
}

ForwardPanel::~ForwardPanel() {
  // The store is shared and can outlive the panel, so its callback has to go before the captured
  // pointer dies.
  store_->unobserve(store_watch_);
  if (manager_) manager_->unobserve(manager_watch_);
}

// For a manager that goes away before the panel: call this while it still exists, since it is used
// once more to unobserve. Afterwards the null pointer makes toggle() treat every forward as
// inactive and the next refresh() produce no rows.
void ForwardPanel::forget_manager() {
  if (manager_) manager_->unobserve(manager_watch_);
  manager_ = nullptr;
  spinner_.stop();
}

void ForwardPanel::move_selection(bool next) {
  if (rows_.empty()) return;
  const auto n = rows_.size();
  auto at = std::ranges::find_if(rows_, [&](const ForwardRowData& r) { return selected_ && r.id == *selected_; });
  // The starting point when nothing is selected or the search hides the selected row: Down takes
  // the first row, Up the last.
  std::size_t index = next ? 0 : n - 1;
  if (at != rows_.end()) {
    const auto i = static_cast<std::size_t>(at - rows_.begin());
    // The ends hold and do not wrap. With three rows, Down on index 2 gives min(3, 2) = 2, and Up
    // on index 0 stays at 0. The test for 0 comes before the subtraction because the index is
    // unsigned.
    index = next ? std::min(i + 1, n - 1) : (i == 0 ? 0 : i - 1);
  }
  selected_ = rows_[index].id;
  // A key can move to a row outside the view, so this call asks for scrolling. A refresh does not,
  // and leaves the list where the user scrolled it.
  show_selection(true);
}

void ForwardPanel::toggle_selected() {
  if (selected_) toggle(*selected_);
}

// Asks the manager for the state at this moment, unlike the switch, which sends what was drawn.
// Without a manager the forward counts as inactive and a start is dispatched.
void ForwardPanel::toggle(hosts::Id id) {
  const bool active = manager_ && is_active(manager_->status(id));
  dispatch(active ? ActionId::StopForward : ActionId::StartForward, id);
}

shared::Menu* ForwardPanel::build_context_menu(std::optional<hosts::Id> target) {
  // The menu is not made under the page, because the page's key context would take the
  // menu's arrows and Enter.
  auto* menu = new shared::Menu("forward-menu", window());
  if (target) {
    // Copied so that the items can capture it by value; they run after this function has returned
    // and `target` is gone.
    const hosts::Id id = *target;
    const bool active = manager_ && is_active(manager_->status(id));
    auto* run = active ? menu->add_item("forward-menu-stop", i18n::localize("forward.menu.stop"),
                                        [this, id] { dispatch(ActionId::StopForward, id); })
                       : menu->add_item("forward-menu-start", i18n::localize("forward.menu.start"),
                                        [this, id] { dispatch(ActionId::StartForward, id); });
    run->setIcon(shared::kit_icon(active ? "icons/square.svg" : "icons/play.svg"));
    menu->add_separator_once();
    menu->add_item("forward-menu-edit", i18n::localize("forward.menu.edit"),
                   [this, id] { dispatch(ActionId::EditForward, id); })
        ->setIcon(shared::kit_icon("icons/pencil.svg"));
    menu->add_separator_once();
    menu->add_item("forward-menu-delete", i18n::localize("common.delete"),
                   [this, id] { dispatch(ActionId::DeleteForward, id); })
        ->setIcon(shared::kit_icon("icons/trash.svg"));
  } else {
    menu->add_item("forward-menu-new", i18n::localize("forward.menu.new"), [this] { dispatch(ActionId::NewForward); })
        ->setIcon(shared::kit_icon("icons/plus.svg"));
  }
  return menu;
}

int ForwardPanel::spinner_angle() const {
  // Gives whole degrees from 0 to 359. After 1000 ms, 1000 % 800 leaves 200, and 200 * 360 / 800
  // is 90. Multiplying before dividing matters, because 200 / 800 alone would be 0 in integers.
  return static_cast<int>(spinner_clock_.elapsed() % kSpinnerTurnMs * 360 / kSpinnerTurnMs);
}

void ForwardPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  // The gaps follow the interface font size, as in a panel made at the new size.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) set_gaps();
  QWidget::changeEvent(event);
}

void ForwardPanel::set_gaps() {
  const int gap = shared::kit_style().px(0.5);
  layout()->setContentsMargins(gap, gap, gap, gap);
  layout()->setSpacing(gap);
}

// Texts set while building do not follow a language change by themselves. Widgets without a member
// are found by the ids they were built with. The search placeholder is left to the refresh() at
// the end, which also rebuilds the rows.
void ForwardPanel::retranslate() {
  if (auto* title = findChild<shared::PanelTitle*>(QStringLiteral("forward-panel-title")))
    title->set_text(i18n::localize("forward.panel.title"));
  if (auto* add = findChild<shared::IconButton*>(QStringLiteral("new-forward"))) {
    shared::set_plain_tooltip(add, i18n::localize("forward.menu.new"));
    add->setAccessibleName(i18n::localize("forward.menu.new"));
  }
  no_matches_->set_texts(i18n::localize("forward.panel.no_matches"));
  empty_->set_texts(i18n::localize("forward.panel.empty"), i18n::localize("forward.panel.empty_hint"));
  no_hosts_->set_texts(i18n::localize("forward.panel.no_hosts"), i18n::localize("forward.panel.no_hosts_hint"));
  const std::pair<const char*, const char*> buttons[] = {{"forward-empty-new", "forward.menu.new"},
                                                         {"forward-empty-new-host", "forward.panel.new_host"}};
  for (const auto& [id, key] : buttons)
    if (auto* button = findChild<shared::Button*>(QString::fromLatin1(id))) button->set_label(i18n::localize(key));
  refresh();
}

void ForwardPanel::on_store_changed() {
  std::vector<hosts::Id> ids;
  for (const auto& f : store_->data().forwards) ids.push_back(f.id);
  // Compares the store's ids with the known ones, so that a forward just added can become the
  // selected one. It has to come before refresh(), which draws the selection.
  selected_ = shared::select_new_item(known_ids_, ids, selected_);
  refresh();
}

void ForwardPanel::refresh() {
  search_input_->setPlaceholderText(i18n::localize("forward.panel.search"));
  // While this is set, the selection handler ignores whatever the reset does to the list, and
  // selected_ survives it.
  syncing_ = true;
  const std::string search = search_.toStdString();
  model_->reset([&] {
    // Without a manager there are no states to show, so the list is empty even if the store holds
    // forwards.
    rows_ = manager_ ? visible_forward_rows(store_->data(), *manager_, search) : std::vector<ForwardRowData>{};
  });
  syncing_ = false;
  if (!rows_.empty()) {
    pages_->setCurrentWidget(list_);
  } else {
    switch (empty_page(store_->data())) {
      case EmptyPage::NoMatches: pages_->setCurrentWidget(no_matches_); break;
      case EmptyPage::NoForwards: pages_->setCurrentWidget(empty_); break;
      case EmptyPage::NoSshHosts: pages_->setCurrentWidget(no_hosts_); break;
    }
  }
  // Comes after the reset, because the row numbers may have changed and the selected id has to be
  // found again among the new rows.
  show_selection();
  follow_spinner();
}

void ForwardPanel::follow_spinner() {
  const bool turning = std::ranges::any_of(rows_, [](const ForwardRowData& r) {
    return std::holds_alternative<status::Connecting>(r.status) ||
           std::holds_alternative<status::Reconnecting>(r.status);
  });
  // The spinner turns only while something connects, so that an idle page wakes nothing.
  if (turning && !spinner_.isActive()) spinner_.start();
  if (!turning) spinner_.stop();
}

void ForwardPanel::show_selection(bool scroll) {
  syncing_ = true;
  auto at = std::ranges::find_if(rows_, [&](const ForwardRowData& r) { return selected_ && r.id == *selected_; });
  if (at == rows_.end()) {
    // The selected forward may only be hidden by the search. The highlight goes but selected_
    // stays, so the row is selected again once it is back in rows_.
    list_->selectionModel()->clear();
  } else {
    const QModelIndex index = model_->index(static_cast<int>(at - rows_.begin()), 0);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (scroll) list_->scrollTo(index);
  }
  // Lowered whatever it was before, so a caller that still needs the flag must raise it again
  // after this call.
  syncing_ = false;
}

// The id becomes an unsigned record id, so it must not be negative; build_list() turns the
// switch's signed id back before it calls this. Without an id the action goes out alone, as for a
// new forward or a new host.
void ForwardPanel::dispatch(ActionId action, std::optional<hosts::Id> id) {
  auto value =
      id ? app::action_value(action, app::RecordId{static_cast<std::uint64_t>(*id)}) : app::action_value(action);
  ui::dispatch_action(this, value);
}

}  // namespace korvane::forward

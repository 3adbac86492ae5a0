/*
 * Lists the sockets of a terminal's host and draws the outcome. A new target or a refresh restarts
 * the read loop; the parsed reply goes to apply(), which files it in that terminal's record, and
 * render() then decides from the current record whether the loading row, the lone message or the
 * listing shows. A filter change sends nothing to the host: it matches again over the snapshot
 * already filed. listed_ ties the two drawing steps together, as render() rebuilds the rows only
 * when the record's snapshot is not the one the list model holds.
 */
#include "netstat/netstat_panel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "netstat/socket_rows.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/reading_row.h"
#include "shared/select.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::netstat {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

// The wait starts once a reply has been filed, not when the command went out, so a slow host is
// not asked again while it is still answering.
constexpr auto kRetry = 2000ms;

using tool_panel::text_label;
constexpr auto set_text = tool_panel::set_label_text;

// Must not be given the empty message: what is neither NotConnected nor Unsupported is read as
// Failed, and std::get throws on any other alternative. render() calls this only behind
// has_message.
QString message_text(const SocketMessage& message) {
  if (std::holds_alternative<socket_message::NotConnected>(message))
    return i18n::localize("netstat.panel.not_connected");
  if (const auto* u = std::get_if<socket_message::Unsupported>(&message))
    return u->system ? i18n::localize("netstat.panel.unsupported_system", {{"system", *u->system}})
                     : i18n::localize("netstat.panel.unsupported");
  return i18n::localize("tools.read_failed", {{"error", std::get<socket_message::Failed>(message).text}});
}

// The same n picks the plural form and fills the text, so in English 1 gives "1 match" and 2 gives
// "2 matches".
QString counted(std::string_view base, std::uint64_t n) {
  return i18n::localize(i18n::plural_key(base, n), {{"count", std::to_string(n)}});
}

// Keeps the order of kProtocolFilters, because the select's index is later used directly as an
// index into that array. state_items() is bound to kStateFilters in the same way.
std::vector<QString> protocol_items() {
  std::vector<QString> items;
  for (const auto f : kProtocolFilters) items.push_back(protocol_filter_label(f));
  return items;
}

std::vector<QString> state_items() {
  std::vector<QString> items;
  for (const auto f : kStateFilters) items.push_back(state_filter_label(f));
  return items;
}

}  // namespace

NetstatPanel::NetstatPanel(QWidget* parent) : QWidget(parent) {
  shared::install_kit();
  ui::set_element_id(this, "netstat");
  const auto& s = shared::kit_style();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  loading_ = new shared::ReadingRow("netstat-loading", 2, this);
  outer->addWidget(loading_);
  message_box_ = new QWidget(this);
  message_layout_ = new QVBoxLayout(message_box_);
  message_layout_->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  // One message label serves both places: under the header beside a listing, and alone in
  // this box otherwise.
  message_ = text_label("netstat-message", "small", "muted", message_box_);
  message_->setWordWrap(true);
  message_layout_->addWidget(message_);
  outer->addWidget(message_box_);

  view_ = new QWidget(this);
  auto* view = new QVBoxLayout(view_);
  view->setContentsMargins(0, 0, 0, 0);
  view->setSpacing(0);
  auto* top = new QWidget(view_);
  auto* column = top_column_ = new QVBoxLayout(top);
  column->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.5));
  column->setSpacing(s.px(0.5));

  // A click is ignored while a listing runs: a refresh restarts the read loop and would throw away
  // the answer on its way.
  auto header = tool_panel::make_header("netstat", top, [this] {
    if (!refreshing_) ui::dispatch_action(this, app::action_value(ActionId::RefreshConnections));
  });
  header.layout->setSpacing(s.px(0.5));
  summary_ = header.summary;
  refresh_ = header.refresh;
  column->addLayout(header.layout);

  truncated_ = text_label("netstat-truncated", "xsmall", "warning", top);
  truncated_->setWordWrap(true);
  column->addWidget(truncated_);
  processes_note_ = text_label("netstat-processes", "xsmall", "muted", top);
  processes_note_->setWordWrap(true);
  column->addWidget(processes_note_);

  search_ = new shared::TextInput("netstat-search", i18n::localize("netstat.panel.search"), top);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  search_->on_change([this](const QString& text) {
    set_socket_filter({text.toStdString(), filter_.protocol, filter_.state});
  });
  column->addWidget(search_);

  auto* filters = new QHBoxLayout;
  filters->setSpacing(s.px(0.5));
  protocol_ =
      new shared::Select("netstat-protocol", protocol_items(), 0, i18n::localize("netstat.panel.protocol"), top);
  state_ = new shared::Select("netstat-state", state_items(), 0, i18n::localize("netstat.panel.state"), top);
  // An ignored width with equal stretch splits the row in halves whatever the option texts
  // measure, so a long translation does not push the panel wider.
  for (auto* select : {protocol_, state_}) {
    select->set_width_from_options(false);
    select->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    filters->addWidget(select, 1);
  }
  // The user's confirmed choice only; a choice set from here sends nothing.
  connect(protocol_, &QComboBox::activated, this, [this](int index) {
    // The index goes straight into a fixed array, so -1 (no current item) and anything past the
    // end are turned away first.
    if (index < 0 || index >= int(std::size(kProtocolFilters))) return;
    set_socket_filter({filter_.query, kProtocolFilters[index], filter_.state});
  });
  connect(state_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= int(std::size(kStateFilters))) return;
    set_socket_filter({filter_.query, filter_.protocol, kStateFilters[index]});
  });
  column->addLayout(filters);
  matches_ = text_label("netstat-matches", "xsmall", "muted", top);
  column->addWidget(matches_);
  view->addWidget(top);
  auto* rule = new QFrame(view_);
  shared::set_block(rule, "separator");
  rule->setFixedHeight(1);
  view->addWidget(rule);

  list_box_ = new tool_panel::RowList("netstat-list", "netstat-sockets", "netstat-empty", view_);
  rows_ = list_box_->rows();
  // The socket cards draw no hover look, so the pointer needs no tracking.
  rows_->setMouseTracking(false);
  model_ = new SocketListModel(rows_);
  rows_->setModel(model_);
  rows_->setItemDelegate(new SocketCardDelegate(rows_));
  // The view measures one row and takes its size for the whole list, so the delegate has to give
  // the cards one common height.
  rows_->setUniformItemSizes(true);
  empty_ = list_box_->empty();
  view->addWidget(list_box_, 1);
  outer->addWidget(view_, 1);
  // With view_ hidden this spacer takes the spare height and keeps the loading row or the message
  // at the top; with view_ shown, the view's stretch of 1 takes it instead.
  outer->addStretch(0);

  setFocusProxy(search_);
  render();
}

void NetstatPanel::set_netstat_target(std::optional<PanelTarget> target, bool active) {
  // A repeat of the same pair must stop here, or it would restart a listing that is still running.
  if (target == target_ && active == active_) return;
  target_ = std::move(target);
  active_ = active;
  refresh_netstat_panel();
}

void NetstatPanel::refresh_netstat_panel() {
  reads_.restart();
  refreshing_ = false;
  if (target_ && active_) {
    // Set before the call, because an unconnected terminal can be answered before list_sockets()
    // returns. apply() has then already cleared the flag, and setting it afterwards would leave
    // the button busy with nothing running.
    refreshing_ = true;
    list_sockets();
  }
  render();
}

// Also run by the retry timer, which leaves refreshing_ false, so a retry neither shows the button
// busy nor blocks a click on it.
void NetstatPanel::list_sockets() {
  if (!target_) return;
  // Taken when the command goes out, so the answer is filed under the terminal that was asked
  // without looking at target_ again.
  const TabKey key = tool_panel::tab_key(target_->tab);
  reads_.read_parsed(target_->port->run(socket_listing_command()), read_socket_output,
                     [this, key](ParsedSockets parsed) { apply(key, std::move(parsed)); });
}

void NetstatPanel::apply(const TabKey& key, ParsedSockets parsed) {
  refreshing_ = false;
  const bool again = file_socket_result(records_.at(key), std::move(parsed));
  render();
  if (again && active_) reads_.after(kRetry, [this] { list_sockets(); });
}

void NetstatPanel::set_socket_filter(SocketFilter filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  // render() alone would skip the rows here, since the snapshot is still the one in listed_.
  // Without a snapshot the filter is just kept, and applies to the next listing.
  if (const auto* record = current_record(); record && record->snapshot) render_list(record->snapshot);
  rows_->scrollToTop();
  render();
}

void NetstatPanel::forget_terminal(const app::TabRef& tab) {
  records_.forget(tab);
}

const TerminalSockets* NetstatPanel::current_record() const {
  return records_.current(target_);
}

void NetstatPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void NetstatPanel::retranslate() {
  search_->setPlaceholderText(i18n::localize("netstat.panel.search"));
  // The current index is handed back with the new texts, so the choice stays in step with filter_,
  // which does not change here.
  protocol_->set_options(protocol_items(), protocol_->currentIndex());
  state_->set_options(state_items(), state_->currentIndex());
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  // The search also matches translated state names, so a new language can change which rows match
  // and not only how they read.
  if (const auto* record = current_record(); record && record->snapshot) render_list(record->snapshot);
  render();
}

void NetstatPanel::render() {
  const auto* record = current_record();
  const SocketMessage none;
  const SocketMessage& message = record ? record->message : none;
  const bool has_message = !std::holds_alternative<std::monostate>(message);
  const bool failed = std::holds_alternative<socket_message::Failed>(message);
  const auto faces = tool_panel::faces_of(record && record->snapshot, has_message, failed);
  const bool full = faces.listing;
  loading_->setVisible(faces.reading);
  message_box_->setVisible(faces.notice);
  view_->setVisible(full);
  tool_panel::show_busy(*refresh_, refreshing_);
  // Adding the label to a layout gives it a new parent, so its parent tells where it sits now and
  // the move is made only on a change. Slot 1 is just below the header. Qt hides a widget when its
  // parent changes, so the visibility is set after this.
  if (full && message_->parentWidget() != top_column_->parentWidget()) {
    top_column_->insertWidget(1, message_);
  } else if (!full && message_->parentWidget() != message_box_) {
    message_layout_->addWidget(message_);
  }
  message_->setVisible(has_message);
  if (has_message) tool_panel::show_notice(message_, message_text(message), failed ? "danger" : "muted");
  // What follows dereferences the snapshot, and relies on a listing being on show only when the
  // record has one.
  if (!full) return;

  const auto& snapshot = *record->snapshot;
  // The numbers are the snapshot's own counts and not the rows', so neither a filter nor a cut
  // list lowers them.
  set_text(summary_, counted("netstat.summary.total", snapshot.total) + QStringLiteral(" \u00B7 ") +
                         counted("netstat.summary.listening", snapshot.listening) + QStringLiteral(" \u00B7 ") +
                         counted("netstat.summary.connected", snapshot.established));
  summary_->setToolTip(summary_->text());
  truncated_->setVisible(snapshot.truncated);
  set_text(truncated_, i18n::localize("netstat.panel.truncated", {{"limit", std::to_string(kSocketLimit)}}));
  processes_note_->setVisible(snapshot.process_visibility != ProcessVisibility::All);
  set_text(processes_note_,
           i18n::localize(snapshot.process_visibility == ProcessVisibility::OwnOnly ? "netstat.panel.own_processes"
                                                                                    : "netstat.panel.no_ss"));
  // Compares pointers, not contents: a render for a new message or busy state leaves the rows as
  // they are.
  if (listed_ != record->snapshot) render_list(record->snapshot);
}

void NetstatPanel::render_list(const std::shared_ptr<const SocketSnapshot>& snapshot) {
  auto rows =
      matching_sockets(*snapshot, filter_, [](SocketState state) { return socket_state_label(state).toStdString(); });
  const bool set = filter_is_set(filter_);
  matches_->setVisible(set);
  set_text(matches_, counted("netstat.panel.matches", rows.size()));
  set_text(empty_, i18n::localize(set ? "netstat.panel.no_match" : "netstat.panel.empty"));
  // Read before the rows are moved into the model, after which the vector's content can't be
  // relied on.
  const bool empty = rows.empty();
  listed_ = snapshot;
  model_->set_rows(snapshot, std::move(rows));
  list_box_->show_rows(!empty);
}

}  // namespace korvane::netstat

/*
 * Reads a terminal's shell history and lists it for searching, inserting, running and copying. A
 * change of target, wanted file or visibility goes to refresh(), which restarts the read loop and
 * sends a probe; the reply reaches apply(), which files it under the tab that was asked and
 * renders. render() decides which parts show and rebuilds the rows only for a snapshot not yet
 * listed, while a search or a language change rebuilds them directly. User choices leave as
 * dispatched actions instead of being carried out here.
 */
#include "history/history_panel.h"

#include <QLineEdit>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <ctime>

#include "app/actions/action_binding.h"
#include "history/history_rows.h"
#include "history/reading.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::history {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

using tool_panel::text_label;

// The last line relies on the other kinds having returned already: a kind of problem without a
// branch here would make std::get throw.
QString problem_text(const HistoryProblem& problem) {
  if (std::holds_alternative<history_problem::NotConnected>(problem))
    return i18n::localize("history.panel.not_connected");
  if (std::holds_alternative<history_problem::Missing>(problem)) return i18n::localize("history.panel.missing");
  if (std::holds_alternative<history_problem::Unsupported>(problem)) return i18n::localize("history.panel.unsupported");
  return i18n::localize("tools.read_failed", {{"error", std::get<history_problem::Failed>(problem).message}});
}

}  // namespace

// Builds every widget once; later calls only change their texts, rows and visibility. From top to
// bottom the column holds the reading row, the block with header, messages and search, and the
// list.
HistoryPanel::HistoryPanel(QWidget* parent, terminal::RunLater later)
    : QWidget(parent), reads_(this, std::move(later)) {
  shared::install_kit();
  ui::set_element_id(this, "history");
  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  reading_ = new shared::ReadingRow("history-loading", 2, this);
  column->addWidget(reading_);

  auto* top = new QWidget(this);
  auto* top_column = new QVBoxLayout(top);
  top_column->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.5));
  top_column->setSpacing(s.px(0.5));
  header_ = new QWidget(top);
  auto header = tool_panel::make_header(
      "history", header_, [this] { ui::dispatch_action(this, app::action_value(ActionId::RefreshHistory)); });
  header_->setLayout(header.layout);
  header.layout->setContentsMargins(0, 0, 0, 0);
  header.layout->setSpacing(s.px(0.5));
  summary_ = header.summary;
  refresh_ = header.refresh;
  file_ = new shared::Button("history-file", QString(), shared::ButtonVariant::Ghost, header_);
  file_->set_size(shared::ButtonSize::Small);
  file_->setToolTip(i18n::localize("history.panel.pick_file"));
  file_->on_click([this] { open_file_menu(); });
  // Between the summary and Refresh, and the free room after it.
  header.layout->insertWidget(1, file_);
  // The header now holds the summary at 0, the file button at 1, this free room at 2, then
  // Refresh. render() sets the stretch of 0 and 2 by index, so an item inserted among them would
  // make it stretch the wrong one.
  header.layout->insertStretch(2, 0);
  // The file button was created after Refresh, so without this the Tab key would reach the two in
  // the opposite order to how they stand.
  setTabOrder(file_, refresh_);
  top_column->addWidget(header_);

  message_ = text_label("history-message", "small", "muted", top);
  message_->setWordWrap(true);
  top_column->addWidget(message_);
  truncated_ = text_label("history-truncated", "xsmall", "muted", top);
  truncated_->setWordWrap(true);
  top_column->addWidget(truncated_);
  note_ = text_label("history-note", "xsmall", "muted", top);
  note_->setWordWrap(true);
  top_column->addWidget(note_);
  search_ = new shared::TextInput("history-search", i18n::localize("history.panel.search"), top);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  // Searching filters the snapshot already held and sends nothing to the host. The text is stored
  // even when there is no snapshot yet, so the next reading is listed with it applied.
  search_->on_change([this](const QString& text) {
    query_ = text;
    if (const auto* record = current_record(); record && record->snapshot) render_list(*record);
    rows_->scrollToTop();
  });
  search_->installEventFilter(this);
  top_column->addWidget(search_);
  column->addWidget(top);

  list_box_ = new tool_panel::RowList("history-list", "history-entries", "history-empty", this);
  rows_ = list_box_->rows();
  model_ = new HistoryListModel(rows_);
  rows_->setModel(model_);
  rows_->setItemDelegate(new HistoryRowDelegate(rows_));
  rows_->setContextMenuPolicy(Qt::DefaultContextMenu);
  list_box_->watch(this);
  // Activating a row only inserts its command; running it takes Ctrl+Enter, the run mark or the
  // menu.
  rows_->on_activate([this](int row) {
    if (const auto* e = model_->entry_at(row)) enter(e->command, false);
  });
  empty_ = list_box_->empty();
  column->addWidget(list_box_, 1);
  // Takes up the free height while the list is hidden, so the block above stays at the top.
  column->addStretch(0);

  // Focus given to the panel lands in the search field.
  setFocusProxy(search_);
  // Comes last because it touches all the widgets above. With no target yet it shows the reading
  // row.
  render();
}

// Repeated calls with the same values cost nothing, so the caller need not track changes. Any
// difference starts over, including hiding the panel, which drops a read under way; records
// already filed stay and can be shown again.
void HistoryPanel::set_history_target(std::optional<tool_panel::PanelTarget> target, std::optional<std::string> wanted,
                                      bool shown) {
  if (target == target_ && wanted == wanted_ && shown == shown_) return;
  target_ = std::move(target);
  wanted_ = std::move(wanted);
  shown_ = shown;
  refresh();
}

// A dropped read never gets to apply(), so loading_ has to be cleared here. It is set again before
// the probe goes out, so that a reply applied before probe() returns can still clear it.
void HistoryPanel::refresh() {
  reads_.restart();
  loading_ = false;
  if (target_ && shown_) {
    loading_ = true;
    probe(history_probe_command(wanted_));
  }
  render();
}

// Also called directly by the retry, hence its own check of target_. The key is copied at sending
// time, so the reply is filed under the tab that was asked, and the command travels along so that
// a retry repeats it unchanged. It leaves loading_ alone: retries do not make Refresh look busy.
void HistoryPanel::probe(std::string command) {
  if (!target_) return;
  const auto key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(command);
  reads_.read_parsed(std::move(reply), read_history_output,
                     [this, key, command](ParsedHistory parsed) { apply(key, std::move(parsed), command); });
}

void HistoryPanel::apply(const tool_panel::TabKey& key, ParsedHistory parsed, std::string command) {
  // Looked up before the reply is moved into the record, since it cannot be relied on afterwards.
  const bool unanswered = std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed);
  file_history_reply(records_.at(key), std::move(parsed));
  loading_ = false;
  render();
  // Only a missing answer is asked for again. Other problems stay on show until Refresh or a
  // change of target, file or visibility.
  if (unanswered) reads_.after(kHistoryRetryDelay, [this, command = std::move(command)] { probe(command); });
}

void HistoryPanel::forget_terminal(const app::TabRef& tab) {
  records_.forget(tab);
}

const TerminalHistory* HistoryPanel::current_record() const {
  return records_.current(target_);
}

// Without a current row the index is invalid and its row is -1, so this counts on entry_at()
// giving null for a row outside the list.
std::optional<std::string> HistoryPanel::current_command() const {
  const auto* e = model_->entry_at(rows_->currentIndex().row());
  return e ? std::optional(e->command) : std::nullopt;
}

void HistoryPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void HistoryPanel::retranslate() {
  search_->setPlaceholderText(i18n::localize("history.panel.search"));
  file_->setToolTip(i18n::localize("history.panel.pick_file"));
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  // render() skips the rows when their snapshot is already listed, so they have to be rebuilt here
  // to pick up the new language.
  if (const auto* record = current_record(); record && record->snapshot) render_list(*record);
  render();
}

// Safe to repeat at any state change: it derives everything from the current record and loading_.
// A problem's message shows whether or not an earlier snapshot is still listed below it.
void HistoryPanel::render() {
  const auto* record = current_record();
  const auto* problem = record && record->problem ? &*record->problem : nullptr;
  const bool failed = problem && std::holds_alternative<history_problem::Failed>(*problem);
  const auto faces = tool_panel::faces_of(record && record->snapshot, problem != nullptr, failed);
  const bool list = faces.listing;
  reading_->setVisible(faces.reading);
  header_->setVisible(list);
  search_->setVisible(list);
  list_box_->setVisible(list);
  message_->setVisible(problem != nullptr);
  if (problem) tool_panel::show_notice(message_, problem_text(*problem), failed ? "danger" : "muted");
  tool_panel::show_busy(*refresh_, loading_);
  // These two labels sit outside the header, so hiding the header does not hide them. The code
  // after this return reads the snapshot and relies on the listing face being chosen only when
  // there is one.
  if (!list) {
    truncated_->setVisible(false);
    note_->setVisible(false);
    return;
  }
  const auto& snapshot = *record->snapshot;
  const auto n = snapshot.entries.size();
  const QString count = i18n::localize(i18n::plural_key("history.panel.count", n), {{"count", std::to_string(n)}});
  const QString file = shared::remote_text(snapshot.file);
  // With a single file there is nothing to pick, so its name joins the summary, as in "4 commands
  // · ~/.bash_history". With two or more, the summary ends at the dot and the button carries the
  // name.
  const bool pick = snapshot.candidates.size() >= 2;
  summary_->setText(pick ? count + QStringLiteral(" \u00B7") : count + QStringLiteral(" \u00B7 ") + file);
  // With the picker the count keeps its width and the free room goes after the picker.
  summary_->setSizePolicy(pick ? QSizePolicy::Fixed : QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* header = static_cast<QHBoxLayout*>(header_->layout());
  header->setStretch(0, pick ? 0 : 1);
  header->setStretch(2, pick ? 1 : 0);
  // Names the file in both layouts, even where the visible text leaves it to the button.
  summary_->setAccessibleName(count + QStringLiteral(" \u00B7 ") + file);
  summary_->setToolTip(summary_->accessibleName());
  file_->setVisible(pick);
  file_->set_label(file);
  truncated_->setVisible(snapshot.truncated);
  truncated_->setText(i18n::localize("history.panel.truncated", {{"size", std::to_string(kHistoryTailBytes / 1024)}}));
  truncated_->setAccessibleName(truncated_->text());
  // The choice below treats every shell other than Fish and Bash as zsh, so a further shell would
  // need its own case.
  const bool has_note = snapshot.shell != HistoryShell::Fish;
  note_->setVisible(has_note);
  if (has_note) {
    note_->setText(
        i18n::localize(snapshot.shell == HistoryShell::Bash ? "history.panel.note.bash" : "history.panel.note.zsh"));
    note_->setAccessibleName(note_->text());
  }
  // Compares addresses, so a render that only changes the busy state or a message leaves the rows,
  // the current row and the scroll position alone. listed_ shares ownership of the snapshot, so
  // its address cannot be reused by a newer one.
  if (listed_.get() != &snapshot) render_list(*record);
}

// Order matters here: the current command and the emptiness of the result are read before
// set_rows() replaces the old rows and takes the new ones. The rows were matched against this
// snapshot, so the model must be given both together.
void HistoryPanel::render_list(const TerminalHistory& record) {
  const auto& snapshot = *record.snapshot;
  auto rows = match_entries(snapshot, query_.toStdString());
  // Keep the row under the keyboard across a new reading.
  const auto current = current_command();
  const bool empty = rows.empty();
  listed_ = record.snapshot;
  model_->set_rows(listed_, std::move(rows), std::int64_t(std::time(nullptr)));
  // Looks for the command's text, not its row number, because new entries or a changed search
  // shift the rows. A command that is no longer listed is not found.
  if (current)
    tool_panel::reselect(*rows_, model_->rowCount(), [&](int row) {
      const HistoryEntry* const entry = model_->entry_at(row);
      return entry && entry->command == *current;
    });
  // A search of spaces alone counts as no search, so the text then says the history is empty, not
  // that nothing matched.
  empty_->setText(i18n::localize(query_.trimmed().isEmpty() ? "history.panel.empty" : "history.panel.no_match"));
  list_box_->show_rows(!empty);
}

// Offers the files found by the last reading, with the one that was read checked. Choosing one
// only dispatches an action; wanted_ changes when the choice comes back through
// set_history_target(), which then starts the new read.
void HistoryPanel::open_file_menu() {
  const auto* record = current_record();
  if (!record || !record->snapshot) return;
  auto* menu = new shared::Menu("history-file-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  int i = 0;
  for (const auto& candidate : record->snapshot->candidates) {
    const auto shell = shell_name(candidate.shell);
    const QString label = QString::fromUtf8(shell.data(), qsizetype(shell.size())) + QStringLiteral(" \u00B7 ") +
                          shared::remote_text(candidate.path);
    // The item holds its own copy of the path and a pointer that turns null if the panel is
    // destroyed first, so it depends on neither the snapshot nor the panel staying alive.
    menu->add_check_item("history-file:" + std::to_string(i++), label, candidate.path == record->snapshot->file,
                         [self = QPointer(this), path = candidate.path] {
                           if (self)
                             ui::dispatch_action(self, app::action_value(ActionId::ChooseHistoryFile, app::Text{path}));
                         });
  }
  menu->popup_below(file_);
}

// Clicks, Enter, Ctrl+Enter and the row menu's insert and run items all come through here.
void HistoryPanel::enter(const std::string& command, bool run) {
  ui::dispatch_action(this, app::action_value(ActionId::EnterCommand, app::CommandToEnter{command, run}));
}

void HistoryPanel::open_row_menu(const QPoint& global, std::optional<std::string> command) {
  // Below the last row the menu has nothing to offer.
  if (!command) return;
  auto* menu = new shared::Menu("history-row-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<HistoryPanel> self(this);
  // Copied because a new reading may replace the rows while the menu is open; the items still act
  // on the command it was opened for.
  const std::string c = *command;
  menu->add_item("history-menu-insert", i18n::localize("tools.menu.insert"), [self, c] {
    if (self) self->enter(c, false);
  });
  // Relies on add_item() having appended its action last, so each icon must be set before the next
  // item is added.
  menu->actions().back()->setIcon(shared::kit_icon("icons/square-terminal.svg"));
  menu->add_item("history-menu-run", i18n::localize("tools.run"), [self, c] {
    if (self) self->enter(c, true);
  });
  menu->actions().back()->setIcon(shared::kit_icon("icons/play.svg"));
  menu->add_separator_once();
  menu->add_item("history-menu-copy", i18n::localize("history.menu.copy"), [self, c] {
    if (self) ui::dispatch_action(self, app::action_value(ActionId::CopyCommand, app::Text{c}));
  });
  menu->actions().back()->setIcon(shared::kit_icon("icons/copy.svg"));
  menu->popup(global);
}

// Returning true keeps the event from the watched widget; whatever is not handled goes on to the
// base class.
bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    // Down goes from the search to the list.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && model_->rowCount() > 0 && list_box_->isVisible()) {
      rows_->setFocus(Qt::TabFocusReason);
      // A row that is already current is kept, so going back to the list resumes where the user
      // left it.
      if (!rows_->currentIndex().isValid()) rows_->setCurrentIndex(model_->index(0));
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  if (watched == rows_ && event->type() == QEvent::KeyPress) {
    // Ctrl+Enter runs the current row's command; Enter alone inserts it.
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      // The key is consumed even without a current row, so the list does not also treat it as a
      // plain Enter.
      if (const auto command = current_command()) enter(*command, true);
      return true;
    }
  }
  // A click inserts; a double click is two clicks, not a third insert.
  if (watched == rows_->viewport() && event->type() == QEvent::MouseButtonDblClick) return true;
  if (watched == rows_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QModelIndex index = rows_->indexAt(e->position().toPoint());
    // Other buttons and clicks below the last row are left to the list.
    if (e->button() == Qt::LeftButton && index.isValid()) {
      // The mark's area is worked out from the row's own rectangle: a click inside it runs the
      // command, elsewhere on the row it inserts.
      const bool run = HistoryRowDelegate::run_mark(rows_->visualRect(index)).contains(e->position().toPoint());
      if (const auto* entry = model_->entry_at(index.row())) enter(entry->command, run);
      return true;
    }
  }
  // The request may arrive at the list or at its viewport, so both are checked. With no row under
  // it the index gives no entry, open_row_menu() shows nothing, and the event is still consumed.
  if (event->type() == QEvent::ContextMenu && (watched == rows_ || watched == rows_->viewport())) {
    const auto [index, global] = shared::context_menu_target(*rows_, *static_cast<QContextMenuEvent*>(event));
    const auto* entry = model_->entry_at(index.row());
    open_row_menu(global, entry ? std::optional(entry->command) : std::nullopt);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::history

/*
 * Shows one file in a code editor under a toolbar, and saves or reloads it in the background.
 * Buttons, menu entries and dialogs post an EditorAction; run_command carries commands out and
 * leads to start_save or start_reload, whose answers end in finish_save or finish_reload. busy_
 * lets one such operation run at a time, and task_ tells a callback whether its answer is still
 * wanted. modified_ comes from comparing the text with saved_text_, and refresh redraws the
 * toolbar from busy_ and modified_, so it has to run after either changes.
 */
#include "editor/editor_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "app/shortcuts/shortcut_support.h"
#include "base/executor.h"
#include "base/unicode.h"
#include "explorer/qt/explorer_panel.h"
#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "sftp/describe.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/host_mark.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/syntax/file_language.h"
#include "shared/tabs.h"
#include "ssh/sftp/text_format.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"
#include "ui/keymap/keymap.h"
#include "app/actions/tab_menu.h"

namespace korvane::editor {

namespace {

using app::EditorCommand;
using Kind = ssh::sftp::SaveError::Kind;
// Set on the panel as its key context and compared with the keymap's bindings in with_save_key, so
// it has to equal the context text the bindings use.
constexpr char kContext[] = "FileEditor";

// Puts the editor's id into an element id, so that two open tabs don't share one: "editor-save"
// and 7 give "editor-save-7".
std::string with_id(std::string_view name, std::uint64_t id) {
  return std::string(name) + "-" + std::to_string(id);
}

// "Save (Ctrl+S)": the key bound to the editor's save in the editor's context.
QString with_save_key(const QString& text) {
  const std::string_view name = app::full_name(app::ActionId::EditorShortcut);
  for (const auto& binding : ui::app_keymap().bindings()) {
    // A binding without a context, or with a wider or narrower one, is passed over; the first
    // exact match supplies the label.
    if (binding.action.name() != name || !binding.context || ui::context_predicate_text(*binding.context) != kContext)
      continue;
    const auto caps = app::shortcuts::keystroke_label(ui::keystroke_text(binding.keystroke), false);
    QStringList parts(caps.begin(), caps.end());
    return text + QStringLiteral(" (") + parts.join(QLatin1Char('+')) + QLatin1Char(')');
  }
  // With no such binding the tooltip is the bare text, without empty brackets.
  return text;
}

std::string utf8_of(char32_t c) {
  std::string out;
  base::append_utf8(out, c);
  return out;
}

}  // namespace

QString editor_cursor_status(int line, int column) {
  return i18n::localize("editor.status.cursor",
                        {{"line", std::to_string(line + 1)}, {"column", std::to_string(column + 1)}});
}

// Counts lines that start with a tab against lines that start with two spaces; a single leading
// space counts for neither. A JSON file indented with spaces gives {2, false}, while a Makefile
// gives {4, true} whatever its text holds.
std::pair<int, bool> detect_indentation(std::string_view language, std::string_view text) {
  int tabs = 0;
  int spaces = 0;
  std::size_t at = 0;
  for (int lines = 0; lines < 2000 && at < text.size(); ++lines) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('\t'))
      ++tabs;
    else if (line.starts_with("  "))
      ++spaces;
    // For a last line without a newline, end is text.size(), so at passes the end and the loop
    // stops.
    at = end + 1;
  }
  // A tie goes to spaces: three tab lines against three space lines, or an empty file, give soft
  // indentation.
  const bool hard = tabs > spaces || language == "make";
  int size = 4;
  for (std::string_view two : {"yaml", "json", "html", "css", "lua", "javascript"})
    if (language == two) size = 2;
  return {size, hard};
}

// Builds the widgets first and loads the text before any text signal is connected, so loading
// doesn't count as an edit. retranslate comes last because it fills in the labels and calls
// refresh, which need every toolbar widget and the editor to exist.
EditorPanel::EditorPanel(EditorSetup setup, QWidget* parent)
    : QWidget(parent),
      id_(setup.editor_id),
      location_(std::move(setup.location)),
      source_(std::move(setup.source)),
      task_(std::make_shared<std::uint64_t>(0)) {
  ui::set_element_id(this, with_id("editor", id_));
  ui::set_key_context(this, kContext);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(this);
  ui::set_element_id(toolbar, with_id("editor-toolbar", id_));
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(8);
  if (location_.remote) {
    shared::HostMarkInfo info;
    info.name = QString::fromStdString(source_.host.name);
    info.address = QString::fromStdString(source_.host.address);
    info.os = source_.host.os;
    row->addWidget(new shared::HostMark(with_id("editor-host", id_), info, toolbar));
  } else {
    row->addWidget(new shared::IconView("icons/laptop.svg", "muted.foreground", toolbar));
  }
  path_ = new shared::ElidedLabel(with_id("editor-path", id_), path_text(), toolbar);
  path_->setToolTip(path_text());
  shared::set_mono(path_);
  shared::set_text_size(path_, "small");
  shared::set_tone(path_, "muted");
  // The ignored width hint lets a long path be cut short instead of widening the toolbar; the
  // stretch of 1 gives the label the room that is left.
  path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(path_, 1);
  state_ = new shared::Badge(with_id("editor-state", id_), {}, shared::BadgeVariant::Neutral, toolbar);
  row->addWidget(state_);
  reload_ = new shared::Button(with_id("editor-reload", id_), {}, shared::ButtonVariant::Ghost, toolbar);
  reload_->set_icon("icons/refresh-cw.svg");
  reload_->set_size(shared::ButtonSize::Small);
  save_ = new shared::Button(with_id("editor-save", id_), {}, shared::ButtonVariant::Primary, toolbar);
  save_->set_icon("icons/save.svg");
  save_->set_size(shared::ButtonSize::Small);
  row->addWidget(reload_);
  row->addWidget(save_);
  column->addWidget(toolbar);
  QObject::connect(reload_, &QPushButton::clicked, this, [this] { dispatch(EditorCommand::Reload); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { dispatch(EditorCommand::Save); });

  text_ = new shared::CodeEditor(with_id("editor-text", id_), std::move(setup.parse_workers), this);
  const std::string_view language = syntax::language_of_file_name(location_.path);
  text_->set_language(language);
  // A panel can be made without a loaded file: it then starts empty, with no stamp, and its first
  // save has no earlier state to be checked against.
  const std::string& loaded = setup.loaded ? setup.loaded->text : std::string();
  const auto [size, hard] = detect_indentation(language, loaded);
  text_->set_indentation(size, hard);
  text_->set_text(QString::fromStdString(loaded));
  column->addWidget(text_, 1);
  if (setup.loaded) {
    stamp_ = setup.loaded->stamp;
    format_ = setup.loaded->format;
  }
  // Read back from the editor rather than taken from the loaded string, so that any change the
  // editor makes to the text on loading is on both sides of later comparisons.
  saved_text_ = text_->text();
  QObject::connect(text_, &QPlainTextEdit::textChanged, this, [this] { recompute_modified(); });
  QObject::connect(text_, &shared::CodeEditor::caret_moved, this, [this](int, int) { track_caret(); });
  // The panel learns of focus in the text through eventFilter; the focus proxy below sends focus
  // given to the panel on to the text.
  text_->installEventFilter(this);
  setFocusProxy(text_);
  retranslate();
}

EditorPanel::~EditorPanel() {
  // Makes the task number of any running save or reload out of date before the members go.
  ++*task_;
}

QString EditorPanel::name() const {
  return QString::fromStdString(explorer::location_name(location_));
}

QString EditorPanel::path_text() const {
  if (!location_.remote) return QString::fromStdString(location_.path);
  return QString::fromStdString(source_.host.name + ":" + location_.path);
}

// Focus in a child widget of the editor counts too; with no focused widget the answer is false.
bool EditorPanel::text_focused() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == text_ || text_->isAncestorOf(focus));
}

void EditorPanel::focus_text() {
  text_->setFocus(Qt::OtherFocusReason);
}

bool EditorPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only reports the focus; the event goes on to the base class, so the editor still handles it.
  if (watched == text_ && event->type() == QEvent::FocusIn) emit_event(EditorEvent::Focused);
  return QWidget::eventFilter(watched, event);
}

void EditorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void EditorPanel::retranslate() {
  reload_->set_label(i18n::localize("editor.command.reload"));
  save_->set_label(i18n::localize("common.save"));
  save_->setToolTip(with_save_key(i18n::localize("common.save")));
  text_->setAccessibleName(i18n::localize("editor.text_label", {{"name", name().toStdString()}}));
  refresh();
}

void EditorPanel::emit_event(EditorEvent event) {
  if (on_event) on_event(event);
}

void EditorPanel::dispatch(EditorCommand command, bool close_after) {
  app::EditorActionPayload payload;
  payload.tab = id_;
  payload.command = command;
  payload.close_after = close_after;
  // The panel may be deleted before the posted call runs; the pointer is then null and the command
  // is dropped.
  QPointer<EditorPanel> self(this);
  // This runs after the click that asked has been handled.
  ui::post_to_ui([self, payload] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::EditorAction, payload));
  });
}

void EditorPanel::notify_error(const QString& title, const QString& message) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.title = title;
  n.message = message;
  // All errors of one tab carry the same notification id.
  n.id = "editor-" + std::to_string(id_);
  shared::push_notification(window(), std::move(n));
}

// Runs on every text change but reports only when the answer flips. Typing a letter into a saved
// file sets modified_; undoing it makes the texts equal again and clears it.
void EditorPanel::recompute_modified() {
  const QString now = text_->text();
  const bool modified = now.size() != saved_text_.size() || now != saved_text_;
  if (modified == modified_) return;
  modified_ = modified;
  emit_event(EditorEvent::Changed);
  refresh();
}

void EditorPanel::track_caret() {
  const int line = text_->caret_line();
  const int column = text_->caret_column();
  // Skips the event when the caret was reported at the place already stored, so listeners hear
  // only of real moves.
  if (line == caret_line_ && column == caret_column_) return;
  caret_line_ = line;
  caret_column_ = column;
  emit_event(EditorEvent::Changed);
}

void EditorPanel::refresh() {
  const bool idle = busy_ == EditorBusy::Idle;
  switch (busy_) {
    case EditorBusy::Saving:
      state_->set_text(i18n::localize("editor.state.saving"));
      state_->set_variant(shared::BadgeVariant::tinted("muted"));
      break;
    case EditorBusy::Reloading:
      state_->set_text(i18n::localize("editor.state.reloading"));
      state_->set_variant(shared::BadgeVariant::tinted("muted"));
      break;
    case EditorBusy::Idle:
      // Set even when nothing is modified; the badge is then hidden by the setVisible call below.
      state_->set_text(i18n::localize("editor.state.modified"));
      state_->set_variant(shared::BadgeVariant::tinted("warning"));
      break;
  }
  state_->setVisible(!idle || modified_);
  reload_->setEnabled(idle);
  save_->setEnabled(idle && modified_);
  // Only a reload locks the text, because it will replace it. Typing during a save is allowed, and
  // finish_save sorts out what was typed meanwhile.
  text_->set_read_only(busy_ == EditorBusy::Reloading);
}

void EditorPanel::run_command(EditorCommand command, bool close_after) {
  switch (command) {
    case EditorCommand::Save: return start_save(false);
    // close_after comes from the "file changed" dialog, so a save-and-close that was stopped there
    // still closes the tab once the overwrite succeeds.
    case EditorCommand::Overwrite: close_after_save_ = close_after; return start_save(true);
    case EditorCommand::SaveAndClose:
      if (!modified_) return emit_event(EditorEvent::CloseRequested);
      // The flag is set before start_save returns early: if a save is already under way, its
      // finish_save reads the flag and closes the tab.
      close_after_save_ = true;
      return start_save(false);
    case EditorCommand::Reload: {
      // Without edits there is nothing to lose, so no question is asked. Otherwise the dialog's
      // answer returns as ReloadConfirmed, which skips this check.
      if (!modified_) return start_reload();
      QPointer<EditorPanel> self(this);
      auto* dialog = shared::open_confirm_dialog(
          i18n::localize("editor.reload.title", {{"name", name().toStdString()}}),
          i18n::localize("editor.reload.description"), i18n::localize("editor.command.reload"),
          [self] {
            if (self) self->dispatch(EditorCommand::ReloadConfirmed);
          },
          window());
      ui::set_element_id(dialog, "editor-reload-dialog");
      return;
    }
    case EditorCommand::ReloadConfirmed: return start_reload();
    case EditorCommand::CopyPath:
      if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(location_.path));
      return;
    case EditorCommand::Find: text_->setFocus(); return;
    case EditorCommand::Undo: text_->undo(); return;
    case EditorCommand::Redo: text_->redo(); return;
    case EditorCommand::Replace:
    case EditorCommand::GoToLine:
    // These commands have no effect in the panel.
    case EditorCommand::Close: return;
  }
}

// Encodes the text, hands it to the local or remote writer and marks the panel as saving. With
// overwrite set it writes even an unmodified text and passes no expected stamp, so a change made
// by someone else no longer stops it.
void EditorPanel::start_save(bool overwrite) {
  if (busy_ != EditorBusy::Idle || (!modified_ && !overwrite)) {
    // Nothing needs writing, so a close that was waiting for the save can go ahead at once.
    if (busy_ == EditorBusy::Idle && !modified_ && close_after_save_) {
      close_after_save_ = false;
      emit_event(EditorEvent::CloseRequested);
    }
    return;
  }
  // Kept with the callback, because this is what the file will hold, whatever is typed before the
  // answer comes.
  QString snapshot = text_->text();
  // A character the file's encoding can't hold stops the save before anything is written; the
  // message names the character and the encoding.
  auto bytes = ssh::sftp::encode_for_save(snapshot.toStdString(), format_);
  if (!bytes) {
    close_after_save_ = false;
    notify_error(i18n::localize("editor.save.failed", {{"name", name().toStdString()}}),
                 i18n::localize("editor.save.unencodable", {{"encoding", bytes.error().encoding},
                                                            {"character", utf8_of(bytes.error().character)}}));
    return;
  }
  const std::optional<sftp::FileStamp> expected = overwrite ? std::nullopt : stamp_;
  std::weak_ptr<std::uint64_t> token = task_;
  const std::uint64_t task = ++*task_;
  QPointer<EditorPanel> self(this);
  auto done = [self, token, task, snapshot](sftp::WriteReply outcome) {
    auto alive = token.lock();
    // Drops the answer if the panel is gone or a later task has begun: an answer carrying task 1
    // is ignored once the counter stands at 2.
    if (!self || !alive || *alive != task) return;
    self->finish_save(snapshot, std::move(outcome));
  };
  if (!location_.remote) {
    if (!source_.local_files) return;
    // The job holds its own share of the file system and copies of the path and stamp, so it needs
    // nothing from the panel while it runs. The result is posted back because done touches
    // widgets.
    base::Executor::shared().post(
        [files = source_.local_files, path = location_.path, bytes = std::move(*bytes), expected, done] {
          sftp::WriteReply outcome = sftp::save_local_text(path, bytes, expected, *files);
          ui::post_to_ui([done, outcome = std::move(outcome)] { done(outcome); });
        });
  } else if (!source_.explorer ||
             !source_.explorer->file_edit().request_save(location_.path, std::move(*bytes), expected, done)) {
    // The request was not taken, so no answer will come: the waiting close is dropped and busy_
    // stays Idle.
    close_after_save_ = false;
    return;
  }
  busy_ = EditorBusy::Saving;
  refresh();
  emit_event(EditorEvent::Changed);
}

void EditorPanel::finish_save(QString snapshot, sftp::WriteReply outcome) {
  // Taken and cleared first, so that a failed save can't close the tab after some later, unrelated
  // save.
  const bool close_after = close_after_save_;
  close_after_save_ = false;
  busy_ = EditorBusy::Idle;
  const std::string file = name().toStdString();
  if (outcome) {
    stamp_ = *outcome;
    saved_text_ = std::move(snapshot);
    // Compares with what was written, not with the text at hand. If "ab" was saved and "abc" is
    // there now, modified_ stays true and the tab is not closed below, so the new letter is not
    // lost.
    modified_ = !(text_->text() == saved_text_);
    refresh();
    emit_event(EditorEvent::Changed);
    emit_event(EditorEvent::Saved);
    if (close_after && !modified_) emit_event(EditorEvent::CloseRequested);
    return;
  }
  refresh();
  emit_event(EditorEvent::Changed);
  switch (outcome.error().kind) {
    // The file no longer matches the expected stamp. The stamp is kept, so a plain save asks
    // again; only Overwrite gets past it.
    case Kind::Changed: {
      QPointer<EditorPanel> self(this);
      auto* dialog = shared::open_confirm_dialog(
          i18n::localize("editor.changed.title", {{"name", file}}),
          i18n::localize(location_.remote ? "editor.changed.remote" : "editor.changed.local"),
          i18n::localize("editor.changed.overwrite"),
          [self, close_after] {
            if (self) self->dispatch(EditorCommand::Overwrite, close_after);
          },
          window());
      ui::set_element_id(dialog, "editor-changed-dialog");
      return;
    }
    case Kind::Interrupted:
      // The file holds part of our own write now: checking the next save against the old
      // stamp would take that part for someone else's change.
      stamp_.reset();
      notify_error(i18n::localize("editor.save.interrupted_title", {{"name", file}}),
                   i18n::localize("editor.save.interrupted", {{"message", outcome.error().text}}));
      return;
    // The stamp stays as it was, so the next save is still checked against it.
    case Kind::Failed:
      notify_error(i18n::localize("editor.save.failed", {{"name", file}}),
                   QString::fromStdString(outcome.error().text));
      return;
  }
}

void EditorPanel::start_reload() {
  // Asks nothing about unsaved edits: run_command has done that by the time it calls this.
  if (busy_ != EditorBusy::Idle) return;
  std::weak_ptr<std::uint64_t> token = task_;
  const std::uint64_t task = ++*task_;
  QPointer<EditorPanel> self(this);
  auto done = [self, token, task](sftp::TextReply reply) {
    auto alive = token.lock();
    if (!self || !alive || *alive != task) return;
    self->finish_reload(std::move(reply));
  };
  // Reads as start_save writes: a local file on the executor with the reply posted back, a remote
  // one through the explorer, and busy_ set only once the work has been handed over.
  if (!location_.remote) {
    if (!source_.local_files) return;
    base::Executor::shared().post([files = source_.local_files, path = location_.path, done] {
      sftp::TextReply reply = sftp::decode_text_file(path, *files);
      ui::post_to_ui([done, reply = std::move(reply)] { done(reply); });
    });
  } else if (!source_.explorer || !source_.explorer->file_edit().request_text(location_, done)) {
    return;
  }
  busy_ = EditorBusy::Reloading;
  refresh();
  emit_event(EditorEvent::Changed);
}

// On failure the text, stamp and format stay as they were, so edits survive a reload that didn't
// work. On success all of them are replaced together with saved_text_.
void EditorPanel::finish_reload(sftp::TextReply reply) {
  busy_ = EditorBusy::Idle;
  if (!reply) {
    refresh();
    emit_event(EditorEvent::Changed);
    const auto& f = reply.error();
    // The reply's own text serves unless the kind has a translated message below.
    std::string reason = f.text;
    using T = ssh::sftp::TextOpenError::Kind;
    if (f.kind == T::NotFile) reason = i18n::localize("sftp.edit.not_file").toStdString();
    if (f.kind == T::NotText) reason = i18n::localize("sftp.edit.not_text").toStdString();
    if (f.kind == T::TooLarge)
      reason = i18n::localize(f.size == 1 ? "sftp.edit.too_large.one" : "sftp.edit.too_large.other",
                              {{"count", std::to_string(f.size)}})
                   .toStdString();
    notify_error(i18n::localize("editor.reload.failed", {{"name", name().toStdString()}}),
                 QString::fromStdString(reason));
    return;
  }
  // Read before set_text, which can move the caret and, through track_caret, overwrite
  // caret_line_.
  const int line = caret_line_;
  text_->set_text(QString::fromStdString(reply->text));
  text_->go_to_line(std::min(line, text_->blockCount() - 1));
  saved_text_ = text_->text();
  stamp_ = reply->stamp;
  format_ = reply->format;
  // While set_text ran, recompute_modified may have compared the new text with the old saved_text_
  // and set this, so it is cleared once both agree.
  modified_ = false;
  refresh();
  emit_event(EditorEvent::Changed);
}

// Offers three ways out: cancelling only returns to the text, discarding sends Close, and
// confirming sends SaveAndClose, which closes the tab only after the write has succeeded.
void EditorPanel::open_close_confirmation() {
  auto* dialog = new shared::Dialog("editor-close-dialog",
                                    i18n::localize("editor.close.title", {{"name", name().toStdString()}}), window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->set_description(i18n::localize("editor.close.description"));
  auto* footer = shared::build_dialog_footer("editor-close-save", i18n::localize("common.save"));
  ui::set_element_id(footer->cancel_button(), "editor-close-cancel");
  auto* discard = new shared::Button("editor-close-discard", i18n::localize("editor.close.discard"),
                                     shared::ButtonVariant::Outline, footer);
  footer->add_button(discard);
  dialog->set_footer(footer);
  if (auto* confirm = footer->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
  QPointer<EditorPanel> self(this);
  // The dialog deletes itself on closing, so the button's handler holds a guarded pointer to it.
  QPointer<shared::Dialog> d(dialog);
  QObject::connect(discard, &QPushButton::clicked, dialog, [self, d] {
    if (d) d->cancel();
    if (self) self->dispatch(EditorCommand::Close);
  });
  dialog->on_confirm([self] {
    if (self) self->dispatch(EditorCommand::SaveAndClose);
    return true;
  });
  // However the dialog ends, the keyboard goes back to the text.
  QObject::connect(dialog, &QDialog::finished, this, [self] {
    if (self) self->focus_text();
  });
  dialog->open();
}

void EditorPanel::fill_menu(shared::Menu& menu) {
  QPointer<EditorPanel> self(this);
  // Each entry goes through dispatch, so a menu choice takes the same posted route as a toolbar
  // button; an empty icon name leaves the entry without an icon.
  auto item = [&](std::string_view id, std::string_view key, EditorCommand command, std::string_view icon) {
    QAction* entry = menu.add_item(id, i18n::localize(key), [self, command] {
      if (self) self->dispatch(command);
    });
    if (!icon.empty()) entry->setIcon(shared::kit_icon(icon));
  };
  item("editor-menu-save", "common.save", EditorCommand::Save, "icons/save.svg");
  item("editor-menu-reload", "editor.command.reload", EditorCommand::Reload, "icons/refresh-cw.svg");
  item("editor-menu-copy-path", "editor.command.copy_path", EditorCommand::CopyPath, {});
  menu.add_separator_once();
  // Sent from the tab itself: the window's routes listen below the top-level window.
  app::build_tab_menu(menu, app::TabRef{app::TabKind::Editor, id_}, shared::tab_place_of(this), this);
}

}  // namespace korvane::editor

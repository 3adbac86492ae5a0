/*
 * Shows, records, disables and resets the key binding of each shortcut row, reading and writing
 * the bindings in the settings store. Row controls pass their clicks to one shared editor, which
 * changes the store and then has the live controls read it again. To record, the editor marks the
 * shortcut, lets its control show a recorder box and focuses that box; an application event filter
 * then hands the box's key presses to handle_recorded_keystroke. An accepted keystroke, a plain
 * Escape or loss of focus ends the recording. Store, editor and controls are held weakly across
 * these links, so one may go before another.
 */
#include "settings_panel/shortcuts_editor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/shortcuts/install.h"
#include "app/shortcuts/shortcut_support.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/rows.h"
#include "shared/button.h"
#include "shared/key_caps.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

using app::shortcuts::DefaultShortcut;

std::string part_id(std::string_view part, const DefaultShortcut& shortcut) {
  return shortcut_row_id(part, shortcut.id);
}

// Key names that a press of a modifier by itself carries. On the way to Ctrl+Shift+N the presses
// of Ctrl and Shift arrive first, and they must not be judged as shortcuts of their own.
bool is_modifier_key(std::string_view key) {
  return key == "control" || key == "alt" || key == "shift" || key == "platform" || key == "function";
}

// Tells a plain Escape, which stops the recording, from a combination such as Ctrl+Escape, which
// is checked like other keystrokes.
bool no_modifiers(const ui::Keystroke& k) {
  return !k.ctrl && !k.alt && !k.shift && !k.platform && !k.function;
}

// Returns a copy, so the caller need not keep the snapshot. Once the store is gone the map is
// empty, which reads as no shortcut having been changed.
settings::Shortcuts stored_shortcuts(const std::weak_ptr<settings::SettingsStore>& store) {
  auto alive = store.lock();
  return alive ? settings::settings_snapshot(*alive)->shortcuts : settings::Shortcuts{};
}

// Locking keeps the store alive during the update; if it is already gone, the change is dropped
// silently.
void change_shortcuts(const std::weak_ptr<settings::SettingsStore>& store,
                      const std::function<void(settings::Shortcuts&)>& change) {
  if (auto alive = store.lock())
    settings::update_settings(*alive, [&](settings::AppSettings& s) { change(s.shortcuts); });
}

QString joined(const std::vector<QString>& parts) {
  return QStringList(parts.begin(), parts.end()).join('+');
}

}  // namespace

// The box that holds the focus while its row records.
class Recorder : public QLabel {
 public:
  Recorder(std::string_view id, ShortcutsEditor* editor, QWidget* parent) : QLabel(parent), editor_(editor) {
    const shared::KitStyle& s = shared::kit_style();
    ui::set_element_id(this, id);
    setText(i18n::localize("settings.shortcuts.recording"));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(s.px(8));
    setFixedHeight(s.px(2));
    setContentsMargins(s.px(0.5), 0, s.px(0.5), 0);
    shared::set_block(this, "box");
    shared::set_text_size(this, "small");
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  // Reports the loss after the base class has handled it; the editor decides whether the recording
  // ends.
  void focusOutEvent(QFocusEvent* event) override {
    QLabel::focusOutEvent(event);
    if (editor_) editor_->recorder_lost_focus(this);
  }

 private:
  QPointer<ShortcutsEditor> editor_;
};

// One row's buttons, plus the recorder box that stands in for the keys button while recording. It
// stores no binding itself: clicks go to the editor, and refresh() redraws everything from the
// store.
class ShortcutControl : public QWidget {
 public:
  ShortcutControl(ShortcutsEditor* editor, const DefaultShortcut& shortcut) : editor_(editor), shortcut_(shortcut) {
    const shared::KitStyle& s = shared::kit_style();
    ui::set_element_id(this, part_id("row", shortcut));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(s.px(0.25));
    keys_ = new shared::KeyCapsButton(part_id("keys", shortcut), this);
    keys_->setToolTip(i18n::localize("settings.shortcuts.change"));
    connect(keys_, &QPushButton::clicked, this, [this] {
      if (editor_) editor_->start_recording(shortcut_);
    });
    disable_ = new shared::IconButton(part_id("disable", shortcut), "icons/ban.svg", {}, this);
    // A checkable button flips itself when clicked. The refresh that follows toggle_disabled sets
    // it again from the store, so the stored state has the last word.
    disable_->setCheckable(true);
    disable_->on_click([this] {
      if (editor_) editor_->toggle_disabled(shortcut_);
    });
    // The row's one reset button: the settings view draws none beside this control.
    reset_ = new shared::IconButton(part_id("reset", shortcut), "icons/rotate-ccw.svg",
                                    i18n::localize("settings.shortcuts.reset"), this);
    reset_->on_click([this] {
      if (editor_) editor_->restore_default(shortcut_);
    });
    line->addWidget(keys_);
    line->addWidget(disable_);
    line->addWidget(reset_);
    // Has to come last, since refresh() uses all three buttons without checking for null.
    refresh();
  }

  const DefaultShortcut& shortcut() const { return shortcut_; }
  QWidget* recorder() const { return recorder_; }
  // Made on first use, because most rows never record, and 37 styled boxes cost a page's
  // opening.
  QWidget* make_recorder() {
    // At most one box per control; the result stays null if none was made before the editor went
    // away.
    if (!recorder_ && editor_) {
      recorder_ = new Recorder(part_id("recorder", shortcut_), editor_, this);
      // Index 1 is right after the keys button, so the box appears where that button was. The cast
      // relies on the constructor having installed a QHBoxLayout.
      static_cast<QHBoxLayout*>(layout())->insertWidget(1, recorder_);
    }
    return recorder_;
  }

  // An entry has three states: absent means the default, null means disabled, and text is the
  // user's own keystroke. With {"new-host", null}, entry is found but has no value, so the caps
  // read None, the disable button is checked and offers Enable, and reset is available.
  void refresh() {
    const settings::Shortcuts map = editor_ ? stored_shortcuts(editor_->store_) : settings::Shortcuts{};
    const auto* entry = settings::find_shortcut(map, shortcut_.id);
    const bool disabled = entry && !entry->has_value();
    const auto keystroke = app::shortcuts::effective_shortcut_keystroke(map, shortcut_);
    keys_->set_caps(keystroke ? app::shortcuts::keystroke_label(*keystroke, shortcut_.digit) : std::vector<QString>{},
                    keystroke ? QString() : i18n::localize("settings.shortcuts.none"));
    const ShortcutsEditor* const editor = editor_.data();
    // Compares addresses, not ids, so start_recording must be given the same object that this
    // control refers to.
    const bool recording = editor && editor->recording() == &shortcut_;
    if (recording) make_recorder();
    keys_->setVisible(!recording);
    if (recorder_) recorder_->setVisible(recording);
    disable_->setChecked(disabled);
    const QString tip = i18n::localize(disabled ? "settings.shortcuts.enable" : "settings.shortcuts.disable");
    disable_->setToolTip(tip);
    disable_->setAccessibleName(tip);
    // Stays off just when there is nothing to disable: no keystroke in force and no null entry to
    // lift, as for a shortcut without a default.
    disable_->setEnabled(disabled || keystroke.has_value());
    reset_->set_tooltip(i18n::localize("settings.shortcuts.reset"));
    reset_->setEnabled(entry != nullptr);
  }

 private:
  QPointer<ShortcutsEditor> editor_;
  // A reference, so the shortcut passed to make_control must outlive the control.
  const DefaultShortcut& shortcut_;
  shared::KeyCapsButton* keys_ = nullptr;
  Recorder* recorder_ = nullptr;
  shared::IconButton* disable_ = nullptr;
  shared::IconButton* reset_ = nullptr;
};

ShortcutsEditor::ShortcutsEditor(std::shared_ptr<settings::SettingsStore> store, QObject* parent)
    : QObject(parent), store_(store) {}

// qApp is null once the application object is gone, and then there is nothing to remove the filter
// from.
ShortcutsEditor::~ShortcutsEditor() {
  if (filtering_ && qApp) qApp->removeEventFilter(this);
}

QWidget* ShortcutsEditor::make_control(const DefaultShortcut& shortcut) {
  // Drops the controls whose pages have been deleted, so the list does not grow each time rows are
  // made again. The new control has no parent yet; the caller has to place it.
  std::erase_if(controls_, [](const QPointer<ShortcutControl>& c) { return c.isNull(); });
  auto* control = new ShortcutControl(this, shortcut);
  controls_.emplace_back(control);
  return control;
}

void ShortcutsEditor::refresh_control(QWidget* control) {
  if (auto* c = dynamic_cast<ShortcutControl*>(control)) c->refresh();
}

void ShortcutsEditor::refresh_all() {
  for (const auto& control : controls_)
    if (control) control->refresh();
}

// One shortcut may have several controls at once. A visible one is preferred, since its box is the
// one that can take the focus; the second pass accepts a hidden one. The result is null while that
// control has made no box.
QWidget* ShortcutsEditor::recorder() const {
  if (!recording_) return nullptr;
  for (const auto& held : controls_)
    if (const ShortcutControl* control = held.data();
        control && &control->shortcut() == recording_ && control->isVisible())
      return control->recorder();
  for (const auto& held : controls_)
    if (const ShortcutControl* control = held.data(); control && &control->shortcut() == recording_)
      return control->recorder();
  return nullptr;
}

void ShortcutsEditor::start_recording(const DefaultShortcut& shortcut) {
  // Read before refresh_all(), which hides the keys button and thereby moves the focus. recording_
  // must also be set before the refresh, because that is what makes the control create and show
  // its box. If another row was recording, its box no longer equals recorder(), so its loss of
  // focus does not end the new recording.
  QWidget* focused = QApplication::focusWidget();
  recording_ = &shortcut;
  refresh_all();
  // Usually the keys button just clicked: hidden while recording, shown again before the
  // focus goes back to it.
  restore_focus_ = focused;
  if (QWidget* box = recorder()) box->setFocus(Qt::OtherFocusReason);
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
}

void ShortcutsEditor::end_recording() {
  // Cleared before the refresh hides the box: the focus loss this causes then finds no recording
  // and does not come back in here. The focus itself is left where it is.
  recording_ = nullptr;
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  refresh_all();
}

void ShortcutsEditor::stop_recording() {
  // Ending comes first because the keys button is hidden until the refresh, and a hidden widget
  // would fail the isVisible() test below.
  if (recording_) end_recording();
  if (QWidget* const back = restore_focus_.data()) {
    restore_focus_ = nullptr;
    if (back->isVisible()) back->setFocus(Qt::OtherFocusReason);
  }
}

void ShortcutsEditor::recorder_lost_focus(QWidget* box) {
  // Ignores a box that is no longer the current one, and a focus-out event that arrives while the
  // box is still the application's focus widget.
  if (recording_ && box == recorder() && QApplication::focusWidget() != box) end_recording();
}

bool ShortcutsEditor::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  QWidget* box = recorder();
  // Takes events addressed to the focused box itself and lets those for other objects pass.
  if (!box || QApplication::focusWidget() != box || watched != box) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Accepting a ShortcutOverride tells Qt that the widget wants the key for itself, so it arrives
  // as an ordinary key press instead of firing a shortcut. Presses that give no keystroke are
  // swallowed as well.
  event->accept();
  if (type == QEvent::ShortcutOverride) return true;  // the press comes next, to us alone
  if (const auto stroke = ui::keystroke_from_qt(key->key(), unsigned(key->modifiers())))
    handle_recorded_keystroke(*stroke);
  return true;
}

void ShortcutsEditor::handle_recorded_keystroke(const ui::Keystroke& keystroke) {
  if (!recording_) return;
  if (is_modifier_key(keystroke.key)) return;
  if (keystroke.key == "escape" && no_modifiers(keystroke)) return stop_recording();
  const DefaultShortcut& shortcut = *recording_;
  const settings::Shortcuts map = stored_shortcuts(store_);
  // On success the answer is the text to store, which can differ from the keys pressed: for the
  // digit shortcut, Ctrl+5 gives ctrl-1.
  auto answer =
      app::shortcuts::check_recorded_keystroke(shortcut, keystroke, map, app::shortcuts::reserved_key_bindings());
  // The system is asked just for system-wide shortcuts, and after the ordinary check has passed; a
  // failed probe turns the answer into a refusal.
  if (answer && shortcut.system_wide && !app::shortcuts::probe_global_hotkey(*answer))
    answer = std::unexpected(app::shortcuts::ShortcutRefusal{app::shortcuts::ShortcutRefusal::Kind::Unavailable, {}});
  // A refusal leaves recording_ set, so the user can try other keys at once.
  if (!answer) {
    const QString keys = joined(app::shortcuts::keystroke_label(ui::keystroke_text(keystroke), false));
    QWidget* box = recorder();
    shared::Notification note;
    note.kind = shared::NotificationKind::Warning;
    note.message = app::shortcuts::shortcut_refusal_text(answer.error(), keys);
    note.id = "shortcut-refusal";
    if (box) shared::push_notification(box->window(), std::move(note));
    return;
  }
  const std::string text = *answer;
  // The default is passed along because recording it removes the entry instead of storing a copy.
  change_shortcuts(store_, [&](settings::Shortcuts& m) {
    settings::set_shortcut_binding(m, shortcut.id, shortcut.keystroke, text);
  });
  // Comes after the store is written, so its refresh shows the new keystroke.
  stop_recording();
}

void ShortcutsEditor::toggle_disabled(const DefaultShortcut& shortcut) {
  const settings::Shortcuts map = stored_shortcuts(store_);
  const auto* entry = settings::find_shortcut(map, shortcut.id);
  const bool disabled = entry && !entry->has_value();
  change_shortcuts(store_, [&](settings::Shortcuts& m) {
    // Enabling removes the null entry, so the default returns and not the keystroke from before:
    // alt-shift-n, disabled and enabled again, ends as Ctrl+Shift+N for new-host.
    if (disabled)
      settings::enable_shortcut(m, shortcut.id);
    else
      settings::disable_shortcut(m, shortcut.id);
  });
  refresh_all();
}

// The same removal serves a changed keystroke and a disabled shortcut alike.
void ShortcutsEditor::restore_default(const DefaultShortcut& shortcut) {
  change_shortcuts(store_, [&](settings::Shortcuts& m) { settings::enable_shortcut(m, shortcut.id); });
  refresh_all();
}

}  // namespace korvane::settings_panel

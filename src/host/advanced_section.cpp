// The advanced box: one-time codes, commands after login, old algorithms and the
// restricted-shell mode for SSH, the login rules for telnet, and for every protocol what
// Backspace sends and how slowly text goes out.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host/host_form.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/note_check.h"
#include "shared/plain_text.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::host {

namespace {

// The box has no parent yet; the layout it is later added to takes it over. Callers rely on its
// layout being a QVBoxLayout.
QWidget* column_box(double gap) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(gap));
  return box;
}

// Grows from 2 to 6 lines with its content.
void fit_rows(shared::TextArea* area) {
  // One line of text still gets the height of two, and nine lines get the height of six.
  const int lines = std::clamp(area->document()->lineCount(), 2, 6);
  // The document's margin applies above and below the text, hence twice.
  const int margins =
      area->contentsMargins().top() + area->contentsMargins().bottom() + int(area->document()->documentMargin() * 2);
  area->setFixedHeight(lines * area->fontMetrics().lineSpacing() + margins + 4);
}

// `label` and `note` are translation keys, not texts. `on` runs when the check is toggled.
shared::NoteCheckbox* note_check(const char* id, const char* label, const char* note, std::function<void(bool)> on) {
  auto* check = new shared::NoteCheckbox(id, i18n::localize(label), i18n::localize(note));
  check->check()->on_toggle(std::move(on));
  return check;
}

// Writes the form's state into the check with its signals blocked, so that rendering does not come
// back to the form as if the user had toggled it.
void set_checked(shared::NoteCheckbox* check, bool on) {
  const QSignalBlocker quiet(check->check());
  check->check()->setChecked(on);
}

// Builds the frame of the telnet rules: title, add button, an empty list and the two notes.
// render_login_rules later fills the list through v.rule_list and chooses between the list and the
// "empty" note.
QWidget* build_rules(HostForm& form) {
  auto& v = form.view;
  QWidget* rules = column_box(0.5);
  auto* header = new QWidget;
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(0, 0, 0, 0);
  auto* title = shared::plain_label(i18n::localize("host.dialog.login_commands"));
  shared::set_text_size(title, "small");
  title->setProperty("kitStrong", true);
  header_row->addWidget(title);
  header_row->addStretch(1);
  auto* add = new shared::Button("host-login-rule-add", i18n::localize("host.dialog.login_rule_add"),
                                 shared::ButtonVariant::Outline);
  add->set_size(shared::ButtonSize::Small);
  add->set_icon("icons/plus.svg");
  // The handler holds the form by reference, so the form must outlive the button.
  add->on_click([&form] { form.add_login_rule(); });
  header_row->addWidget(add);
  rules->layout()->addWidget(header);
  v.rule_list_box = column_box(0.25);
  ui::set_element_id(v.rule_list_box, "host-login-rules");
  // The cast holds because column_box gives its box a QVBoxLayout.
  v.rule_list = static_cast<QVBoxLayout*>(v.rule_list_box->layout());
  rules->layout()->addWidget(v.rule_list_box);
  v.rules_empty = shared::note_label(i18n::localize("host.dialog.login_rules_empty"), "host-login-rules-empty");
  rules->layout()->addWidget(v.rules_empty);
  rules->layout()->addWidget(shared::note_label(i18n::localize("host.dialog.login_rules_note"), {}, "xsmall"));
  return rules;
}

}  // namespace

// Builds the widgets for every protocol at once and keeps in form.view the ones whose visibility
// changes. Nothing is hidden or checked here, so render_advanced_section has to run afterwards to
// match the form. The caller places the returned box.
QWidget* build_advanced_section(HostForm& form) {
  auto& v = form.view;
  auto* box = new QFrame;
  shared::set_block(box, "box");
  ui::set_element_id(box, "host-advanced-box");
  auto* column = new QVBoxLayout(box);
  const int pad = shared::kit_style().px(0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(pad);

  v.totp = note_check("host-totp", "host.dialog.totp", "host.dialog.totp_note",
                      [&form](bool on) { form.set_totp_enabled(on); });
  column->addWidget(v.totp);
  auto* totp = new shared::FormGrid(2);
  totp->add_field(i18n::localize("host.dialog.totp_secret"), form.totp_secret->secret_input(), 1)->set_required(true);
  totp->add_field(i18n::localize("host.dialog.totp_prompt"), form.totp_prompt, 1);
  // Both code fields share one grid, so hiding it hides them together.
  v.totp_fields = totp;
  column->addWidget(totp);

  auto* commands = new shared::FormGrid(1);
  auto* commands_box = column_box(0);
  ui::set_element_id(commands_box, "host-login-commands");
  commands_box->layout()->addWidget(form.login_commands);
  form.login_commands->setProperty("kitText", "small");
  // textChanged reports only later edits, so the text already there needs this first call.
  fit_rows(form.login_commands);
  // The text area is also the connection's context, so the connection ends with it and the
  // captured pointer is not used after that.
  QObject::connect(form.login_commands, &QPlainTextEdit::textChanged, form.login_commands,
                   [area = form.login_commands] { fit_rows(area); });
  commands->add_field(i18n::localize("host.dialog.login_commands"), commands_box, 1)
      ->set_description(i18n::localize("host.dialog.login_commands_note"));
  v.login_commands = commands;
  column->addWidget(commands);

  v.legacy = note_check("host-legacy-algorithms", "host.dialog.legacy_algorithms", "host.dialog.legacy_algorithms_note",
                        [&form](bool on) { form.set_legacy_algorithms(on); });
  column->addWidget(v.legacy);
  v.shell_only = note_check("host-shell-only", "host.dialog.shell_only", "host.dialog.shell_only_note",
                            [&form](bool on) { form.set_shell_only(on); });
  column->addWidget(v.shell_only);

  v.rules = build_rules(form);
  column->addWidget(v.rules);

  // Backspace and the delays apply to every protocol, so no pointer to their grids is kept for
  // rendering.
  auto* backspace = new shared::FormGrid(2);
  backspace->add_field(i18n::localize("host.dialog.backspace"), form.backspace, 1)
      ->set_description(i18n::localize("host.dialog.backspace_note"));
  column->addWidget(backspace);
  auto* delays = new shared::FormGrid(2);
  delays->add_field(i18n::localize("host.dialog.line_delay"), form.line_delay, 1)
      ->set_description(i18n::localize("host.dialog.line_delay_note"));
  delays->add_field(i18n::localize("host.dialog.character_delay"), form.character_delay, 1)
      ->set_description(i18n::localize("host.dialog.character_delay_note"));
  column->addWidget(delays);
  return box;
}

// Brings the built widgets in line with the form. It reads pointers that build_advanced_section
// sets, so that must have run before.
void render_advanced_section(HostForm& form) {
  auto& v = form.view;
  const bool ssh = form.protocol == FormProtocol::Ssh;
  const bool telnet = form.protocol == FormProtocol::Telnet;
  v.totp->setVisible(ssh);
  set_checked(v.totp, form.totp_enabled);
  // Needs both conditions: the code setting may stay on while another protocol is chosen, and the
  // fields must be hidden then.
  v.totp_fields->setVisible(ssh && form.totp_enabled);
  v.login_commands->setVisible(ssh);
  v.legacy->setVisible(ssh);
  set_checked(v.legacy, form.legacy_algorithms);
  v.shell_only->setVisible(ssh);
  set_checked(v.shell_only, form.shell_only);
  v.rules->setVisible(telnet);
  // Rule rows are built on their first rendering, so a form that never shows telnet makes none
  // here.
  if (telnet) render_login_rules(form);
}

// Builds one rule's widgets around the inputs the rule already has. The handlers keep the row's
// key and not its index or address, since rules can be moved and removed while the row's widgets
// stay.
QWidget* build_login_rule_row(HostForm& form, LoginRuleRow& rule) {
  const std::uint64_t key = rule.row_key;
  auto* row = new QWidget;
  ui::set_element_id(row, pair_id("host-login-rule", key));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(0.25));
  for (shared::TextInput* input : {rule.expect.data(), rule.send.data()}) {
    // With no minimum width and an ignored size hint, the two inputs share the free width equally
    // through their stretch of 1.
    input->setMinimumWidth(0);
    input->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(input, 1);
  }
  auto* hidden =
      new shared::Checkbox(pair_id("host-login-rule-hidden", key), i18n::localize("host.dialog.login_rule_hidden"));
  hidden->on_toggle([&form, key](bool on) { form.set_login_rule_hidden(key, on); });
  layout->addWidget(hidden);
  const struct {
    const char* id;
    const char* icon;
    const char* tooltip;
    void (HostForm::*handler)(std::uint64_t);
  } buttons[] = {
      {"host-login-rule-up", "icons/arrow-up.svg", "host.dialog.login_rule_up", &HostForm::move_login_rule_up},
      {"host-login-rule-down", "icons/arrow-down.svg", "host.dialog.login_rule_down", &HostForm::move_login_rule_down},
      {"host-login-rule-remove", "icons/trash.svg", "host.dialog.login_rule_remove", &HostForm::remove_login_rule},
  };
  for (const auto& b : buttons) {
    auto* button = new shared::IconButton(pair_id(b.id, key), b.icon, i18n::localize(b.tooltip));
    // `handler` is copied into the closure because `b` refers to a local table that is gone by the
    // time of a click.
    button->on_click([&form, key, handler = b.handler] { (form.*handler)(key); });
    layout->addWidget(button);
  }
  return row;
}

// Empties the list's layout and adds the rows again in the form's order. Deleting a layout item
// does not delete its widget, so typed text and focusable inputs survive a move.
void render_login_rules(HostForm& form) {
  auto& v = form.view;
  const bool keychain = form.store->keychain_available();
  // Rows keep their widgets; only their order in the list follows the form.
  while (v.rule_list->count() > 0) delete v.rule_list->takeAt(0);
  for (std::size_t i = 0; i < form.login_rules.size(); ++i) {
    LoginRuleRow& rule = form.login_rules[i];
    // A row is built once and then reused by later renderings.
    if (!rule.row) rule.row = build_login_rule_row(form, rule);
    v.rule_list->addWidget(rule.row);
    rule.row->show();
    const std::uint64_t key = rule.row_key;
    // The lookup depends on the ids given in build_login_rule_row, and its result is used
    // unchecked, so both places must change together.
    auto* hidden = ui::find_element<shared::Checkbox>(rule.row, pair_id("host-login-rule-hidden", key));
    {
      const QSignalBlocker quiet(hidden);
      hidden->setChecked(rule.hidden);
    }
    // Without a keychain a rule cannot be made hidden, but one that already is can still be
    // switched back.
    hidden->setEnabled(rule.hidden || keychain);
    ui::find_element(rule.row, pair_id("host-login-rule-up", key))->setEnabled(i > 0);
    // With three rules the last has i = 2, and 3 < 3 is false, so it cannot move down. A single
    // rule has both arrows disabled.
    ui::find_element(rule.row, pair_id("host-login-rule-down", key))->setEnabled(i + 1 < form.login_rules.size());
  }
  // Either the list or the "empty" note shows, never both.
  v.rule_list_box->setVisible(!form.login_rules.empty());
  v.rules_empty->setVisible(form.login_rules.empty());
}

}  // namespace korvane::host

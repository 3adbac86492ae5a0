/*
 * Builds the dialog's widgets once and then only updates them from status snapshots. The
 * constructor lays out the lines and the footer, subscribes to the status and draws once; from
 * then on each notification runs render, which reads a fresh snapshot, shows or hides the lines
 * and buttons, and moves the keyboard focus when its button has gone. Clicks do not change the
 * dialog themselves: they dispatch an action at the widget it was opened from. open_update_dialog
 * refuses when no version is offered.
 */
#include "update/qt/update_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/progress.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "update/update_dialog_texts.h"

namespace korvane::update {
namespace {

using app::ActionId;

QLabel* block(std::string_view id, std::string_view tone, QWidget* parent) {
  auto* label = shared::wrapped_label(QString(), parent);
  ui::set_element_id(label, id);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

QVBoxLayout* column(QWidget* owner, double gap_rem) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(gap_rem));
  return layout;
}

// No text hides the line, so the layout gives it no room; the label keeps its former words.
void show_text(QLabel* label, const std::optional<std::string>& text) {
  label->setVisible(text.has_value());
  if (text) label->setText(QString::fromStdString(*text));
}

}  // namespace

UpdateDialog::UpdateDialog(std::shared_ptr<UpdateStatusSource> status, std::function<RestartCounts()> restart_counts,
                           QWidget* parent)
    : shared::Dialog("update-dialog-window", QString(), parent),
      status_(std::move(status)),
      restart_counts_(std::move(restart_counts)),
      opener_(parent) {
  setFixedWidth(shared::kit_style().px(32));

  auto* body = new QWidget(this);
  ui::set_element_id(body, "update-dialog");
  shared::set_text_size(body, "small");
  auto* rows = column(body, 0.75);
  auto* header = new QWidget(body);
  auto* header_rows = column(header, 0.25);
  ready_ = block("update-ready", "", header);
  versions_ = block("update-versions", "muted", header);
  header_rows->addWidget(ready_);
  header_rows->addWidget(versions_);
  rows->addWidget(header);
  progress_ = new QWidget(body);
  auto* progress_rows = column(progress_, 0.25);
  progress_text_ = block("update-progress", "muted", progress_);
  bar_ = new shared::ProgressBar("update-progress-bar", progress_);
  progress_rows->addWidget(progress_text_);
  progress_rows->addWidget(bar_);
  rows->addWidget(progress_);
  problem_ = block("update-problem", "danger", body);
  rows->addWidget(problem_);
  restart_note_ = block("update-restart-note", "warning", body);
  rows->addWidget(restart_note_);
  set_content(body);

  // The kit's footer lends its frame; its Cancel and confirm buttons are not this
  // dialog's (the title's close and Escape close it).
  set_footer(shared::build_dialog_footer("update-confirm", QString()));
  footer()->cancel_button()->hide();
  footer()->confirm_button()->hide();
  footer()->confirm_button()->setDefault(false);
  auto* changelog = footer_button("open-changelog", "update.dialog.whats_new", ActionId::OpenChangelog);
  changelog->set_icon("icons/external-link.svg");
  download_ = footer_button("download-update", "update.dialog.download", ActionId::DownloadUpdate);
  download_page_ = footer_button("open-download-page", "update.dialog.download_page", ActionId::OpenDownloadPage);
  restart_ = footer_button("restart-to-update", "update.dialog.restart", ActionId::RestartToUpdate);
  // Only the three action buttons turn Primary; the changelog keeps the Outline look that
  // footer_button gives.
  for (auto* action : {download_, download_page_, restart_}) action->set_variant(shared::ButtonVariant::Primary);

  // Subscribing comes last, since render touches the widgets built above. The callback holds a
  // bare `this`, so the destructor must unsubscribe it.
  if (status_) watch_ = status_->observe([this] { render(); });
  render();
}

UpdateDialog::~UpdateDialog() {
  if (status_) status_->unobserve(watch_);
}

shared::Button* UpdateDialog::footer_button(std::string_view id, std::string_view label_key, ActionId action) {
  auto* button = new shared::Button(id, i18n::localize(label_key), shared::ButtonVariant::Outline, footer());
  footer()->add_button(button);
  // The click handler keeps its own guarded pointer: if the opener is gone, the click does
  // nothing.
  button->on_click([opener = opener_, action] {
    if (opener) ui::dispatch_action(opener, app::action_value(action));
  });
  return button;
}

void UpdateDialog::render() {
  const UpdateStatusSnapshot s = status_ ? status_->snapshot() : UpdateStatusSnapshot{};
  const QString title = QString::fromStdString(update_dialog_title(s));
  set_title(title);
  const bool ready = s.state.kind == UpdateState::Kind::Ready;
  show_text(ready_, ready ? std::optional(i18n::localize("update.dialog.ready").toStdString()) : std::nullopt);
  versions_->setText(QString::fromStdString(update_dialog_versions(s)));

  const auto progress = update_dialog_progress(s);
  progress_->setVisible(progress.has_value());
  if (progress) {
    progress_text_->setText(QString::fromStdString(progress->text));
    bar_->set_value(static_cast<double>(progress->percent));
  }
  show_text(problem_, update_dialog_problem(s));
  // The counts are asked only while the update is ready, and anew at each redraw, so the note
  // follows what is open at that moment.
  show_text(restart_note_, ready && restart_counts_ ? restart_note(restart_counts_()) : std::nullopt);

  const UpdateDialogAction action = update_dialog_action(s);
  // Read before the buttons change, because hiding the focused widget can move the focus.
  QWidget* focused = focusWidget();
  const bool on_action = focused == download_ || focused == download_page_ || focused == restart_;
  // Retry reuses the download button under another label and dispatches the same action.
  download_->setVisible(action == UpdateDialogAction::Download || action == UpdateDialogAction::Retry);
  download_->set_label(
      i18n::localize(action == UpdateDialogAction::Retry ? "update.dialog.retry" : "update.dialog.download"));
  download_page_->setVisible(action == UpdateDialogAction::OpenDownloadPage);
  restart_->setVisible(action == UpdateDialogAction::Restart);
  // Lines come and go: the dialog takes the height they need.
  if (isVisible()) adjustSize();
  // The keyboard follows the action: it goes to the changelog while there is no action,
  // and back to the action once one comes.
  QWidget* changelog = ui::find_element<QWidget>(this, "open-changelog");
  // When a download starts, the focused download button is hidden, the changelog gets the focus
  // and waiting_for_action_ is set. When the restart button then appears, the focus moves on to
  // it, but only if it is still on the changelog: a user who moved it elsewhere keeps it there.
  if (on_action && !focused->isVisibleTo(this)) {
    focus_action();
    waiting_for_action_ = focusWidget() == changelog;
  } else if (waiting_for_action_ && focused == changelog && action != UpdateDialogAction::None) {
    focus_action();
    waiting_for_action_ = false;
  }
}

// One action value decides the visibility of all three buttons, so at most one is visible.
// isVisibleTo also works before the dialog itself is shown.
void UpdateDialog::focus_action() {
  for (auto* button : {restart_, download_, download_page_})
    if (button->isVisibleTo(this)) return button->setFocus(Qt::TabFocusReason);
  if (auto* changelog = ui::find_element<QWidget>(this, "open-changelog")) changelog->setFocus(Qt::TabFocusReason);
}

UpdateDialog* open_update_dialog(std::shared_ptr<UpdateStatusSource> status,
                                 std::function<RestartCounts()> restart_counts, QWidget* parent) {
  // A null status is refused before its snapshot is read.
  if (!status || !offered_update_version(status->snapshot())) return nullptr;
  auto* dialog = new UpdateDialog(std::move(status), std::move(restart_counts), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  // This runs after open(), so that its choice stands over any focus that showing the dialog gave.
  dialog->focus_action();
  return dialog;
}

}  // namespace korvane::update

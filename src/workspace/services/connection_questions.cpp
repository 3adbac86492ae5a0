/*
 * Shows the questions of connections one dialog at a time and hands each answer to the question's
 * own reply. queue() and the posted try_again() lead to try_now(), which goes on to show_next()
 * and open_dialog() only while current_ is empty and no open dialog or `blocked` holds it back.
 * The dialog's handlers end in answer(); cancel(), cancel_host() and cancel_stale() answer Cancel
 * to queued questions themselves and leave the one on screen to withdraw_current(). Both answer()
 * and withdraw_current() move the reply out of current_ before calling it, then post the next try.
 */
#include "workspace/services/connection_questions.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/secure.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"

namespace korvane::workspace {
namespace {

bool blank(const QString& text) {
  return text.trimmed().isEmpty();
}

}  // namespace

QuestionTexts question_texts(const QueuedQuestion& question) {
  return terminal::connection_question_texts(question.question, question.origin);
}

ConnectionQuestions::ConnectionQuestions(QWidget* window) : QObject(window), window_(window) {}

ConnectionQuestions::~ConnectionQuestions() {
  // The connections that still wait learn that nobody will answer.
  for (auto& q : queue_)
    if (q.reply) q.reply(terminal::QuestionAnswer::cancel());
  queue_.clear();
  if (current_) {
    if (current_->dialog) {
      // Only our own hold on the dialog is cut: its other links, the style sheet's watch on
      // its going among them, must still hear of its deletion.
      current_->dialog->on_cancel(nullptr);
      current_->dialog->on_confirm(nullptr);
      current_->dialog->disconnect(this);
      // Deleted before the reply below runs, so the dialog is gone when its connection hears
      // Cancel.
      delete current_->dialog;
    }
    if (current_->reply) current_->reply(terminal::QuestionAnswer::cancel());
  }
}

void ConnectionQuestions::queue(QueuedQuestion question) {
  queue_.push_back(std::move(question));
  try_now();
}

void ConnectionQuestions::try_again() {
  // Several calls before the event loop turns make one posted try.
  if (std::exchange(try_posted_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the try, so a try_again() made during it posts a new one.
        try_posted_ = false;
        try_now();
      },
      Qt::QueuedConnection);
}

// There is no timer: a waiting question is tried again when the question on screen is
// answered or withdrawn, when the open dialog hides or is destroyed, and when the holder of
// `blocked` calls try_again().
void ConnectionQuestions::try_now() {
  if (queue_.empty() || current_) return;
  if (modal_wait_.wait_for_open_dialog()) return;
  if (blocked && blocked()) return;
  show_next();
}

void ConnectionQuestions::show_next() {
  while (!queue_.empty()) {
    QueuedQuestion next = std::move(queue_.front());
    queue_.pop_front();
    // Without a `wanted` hook every question is shown; an unwanted one is still answered, so its
    // connection is not left waiting.
    if (wanted && !wanted(next.key)) {
      if (next.reply) next.reply(terminal::QuestionAnswer::cancel());
      continue;
    }
    open_dialog(std::move(next));
    return;
  }
}

void ConnectionQuestions::open_dialog(QueuedQuestion question) {
  // Taken while the question is whole: its reply is moved into current_ further down.
  const QuestionTexts texts = question_texts(question);
  const bool login = question.question.kind == terminal::ConnectionQuestion::Kind::Login;
  auto* dialog = new shared::Dialog(texts.element_id, texts.title, window_);
  // The dialog deletes itself on closing, so withdraw_current() holds it by QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  if (!blank(texts.message)) {
    // A key's fingerprint stays on one line: broken at a "/" in it, it left a letter alone.
    auto* message = shared::whole_words_label(texts.message, content);
    message->setObjectName(QStringLiteral("connection-question-message"));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
  }
  std::vector<shared::TextInput*> inputs;
  for (std::size_t i = 0; i < texts.fields.size(); ++i) {
    const auto& field = texts.fields[i];
    auto* label = shared::plain_label(QString::fromStdString(field.label), content);
    auto* input = new shared::TextInput("ssh-auth-input-" + std::to_string(i), {}, content);
    input->set_masked(!field.echo);
    label->setBuddy(input);
    column->addWidget(label);
    column->addWidget(input);
    inputs.push_back(input);
  }
  dialog->set_content(content);
  auto* footer = shared::build_dialog_footer(texts.confirm_id, texts.confirm_label);
  if (texts.danger) footer->confirm_button()->set_variant(shared::ButtonVariant::Danger);
  dialog->set_footer(footer);
  // Set before the handlers and open(), so that an answer or a withdrawal finds the question from
  // the start.
  current_ = Shown{question.key, question.host_id, dialog, std::move(question.reply)};
  dialog->on_confirm([this, login, inputs] {
    if (!login) {
      answer(terminal::QuestionAnswer::trust());
      return true;
    }
    std::vector<base::SecretString> answers;
    // Answers keep the order of the fields, and a field left empty still adds an entry, so
    // positions match.
    for (auto* input : inputs) {
      QByteArray utf8 = input->text().toUtf8();
      answers.emplace_back(std::string_view(utf8.constData(), std::size_t(utf8.size())));
      // Only after the secret was built, since its constructor was given a view of this very
      // buffer.
      base::secure_zero(utf8.data(), std::size_t(utf8.size()));
      input->clear();
    }
    answer(terminal::QuestionAnswer::texts(std::move(answers)));
    return true;
  });
  dialog->on_cancel([this] { answer(terminal::QuestionAnswer::cancel()); });
  dialog->open();
  if (!inputs.empty()) inputs.front()->setFocus();
  terminal::keep_danger_off_enter(dialog, texts);
}

void ConnectionQuestions::answer(terminal::QuestionAnswer answer) {
  // A second signal from a dialog already answered finds nothing and stops here.
  if (!current_) return;
  PromptReply reply = std::move(current_->reply);
  // Emptied before the reply runs, so a reply that queues another question does not find this one
  // still current.
  current_.reset();
  if (reply) reply(std::move(answer));
  // The next question comes on the next turn, once this dialog has closed.
  try_again();
}

void ConnectionQuestions::withdraw_current() {
  if (!current_) return;
  QPointer<shared::Dialog> dialog = current_->dialog;
  PromptReply reply = std::move(current_->reply);
  current_.reset();
  if (dialog) {
    // Unhooked first, so that cancel() below does not come back through answer().
    dialog->on_cancel(nullptr);
    dialog->on_confirm(nullptr);
    dialog->cancel();
  }
  if (reply) reply(terminal::QuestionAnswer::cancel());
  try_again();
}

void ConnectionQuestions::cancel(const ConnectionKey& key) {
  std::erase_if(queue_, [&](QueuedQuestion& q) {
    // A terminal matches on its id alone: a key with stamp 0 cancels a question queued with stamp
    // 7. Other sources need the same stamp.
    const bool same = q.key.source == key.source && q.key.id == key.id &&
                      (key.source == ConnectionSource::Terminal || q.key.stamp == key.stamp);
    if (same && q.reply) q.reply(terminal::QuestionAnswer::cancel());
    return same;
  });
  if (current_ && current_->key.source == key.source && current_->key.id == key.id &&
      (key.source == ConnectionSource::Terminal || current_->key.stamp == key.stamp))
    withdraw_current();
}

void ConnectionQuestions::cancel_host(hosts::Id host_id) {
  std::erase_if(queue_, [&](QueuedQuestion& q) {
    // The source plays no part here: every question for the host goes, whichever kind of
    // connection asked.
    if (q.host_id != host_id) return false;
    if (q.reply) q.reply(terminal::QuestionAnswer::cancel());
    return true;
  });
  if (current_ && current_->host_id == host_id) withdraw_current();
}

void ConnectionQuestions::cancel_stale(ConnectionSource source, std::uint64_t id, std::uint64_t stamp) {
  // With stamp 2 given, stamps 1 and 3 are both stale; unlike in cancel(), a terminal's stamp
  // counts too.
  auto stale = [&](const ConnectionKey& key) { return key.source == source && key.id == id && key.stamp != stamp; };
  std::erase_if(queue_, [&](QueuedQuestion& q) {
    if (stale(q.key) && q.reply) q.reply(terminal::QuestionAnswer::cancel());
    return stale(q.key);
  });
  if (current_ && stale(current_->key)) withdraw_current();
}

}  // namespace korvane::workspace

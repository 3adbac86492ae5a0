/*
 * Turns a connection's question into dialog texts, builds the dialog from them and sends the
 * user's decision back through one callback. The kind of question picks the ids, the labels and
 * whether confirming is dangerous; only login questions bring input fields. Confirm, cancel and
 * destruction all end in the same reply function, which lets the first of them through and ignores
 * the rest.
 */
#include "terminal/qt/connection_question.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/plain_text.h"

namespace korvane::terminal {
namespace {

QString with_origin(const std::optional<QString>& origin, const QString& text) {
  if (!origin) return text;
  // A blank message gives the origin alone, without two empty lines trailing after it.
  return text.trimmed().isEmpty() ? *origin : *origin + QStringLiteral("\n\n") + text;
}

}  // namespace

ConnectionQuestionTexts connection_question_texts(const ConnectionQuestion& question,
                                                  const std::optional<QString>& origin) {
  ConnectionQuestionTexts out;
  out.title = QString::fromUtf8(question.title);
  out.message = with_origin(origin, QString::fromUtf8(question.message));
  // The host key kinds leave `fields` empty, and the dialog then builds no form.
  switch (question.kind) {
    case ConnectionQuestion::Kind::Login:
      out.element_id = "ssh-auth-dialog";
      out.fields = question.fields;
      out.confirm_id = "ssh-auth-submit";
      out.confirm_label = i18n::localize("workspace.auth.continue");
      break;
    case ConnectionQuestion::Kind::UnknownHostKey:
      out.element_id = "host-key-unknown-dialog";
      out.confirm_id = "host-key-trust";
      out.confirm_label = i18n::localize("workspace.host_key.trust");
      break;
    case ConnectionQuestion::Kind::ChangedHostKey:
      out.element_id = "host-key-changed-dialog";
      out.confirm_id = "host-key-update";
      out.confirm_label = i18n::localize("workspace.host_key.update");
      out.danger = true;
      break;
  }
  return out;
}

void keep_danger_off_enter(shared::Dialog* dialog, const ConnectionQuestionTexts& texts) {
  if (texts.danger) dialog->make_enter_decline();
}

shared::Dialog* open_connection_question(const ConnectionQuestion& question, std::function<void(QuestionAnswer)> answer,
                                         QWidget* parent) {
  const ConnectionQuestionTexts texts = connection_question_texts(question);
  auto* dialog = new shared::Dialog(texts.element_id, texts.title, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (!texts.message.isEmpty()) dialog->set_description(texts.message);

  std::vector<shared::TextInput*> inputs;
  if (!texts.fields.empty()) {
    auto* form = new QWidget(dialog);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (const QuestionField& field : texts.fields) {
      // The labels may come from the server: plain text only.
      column->addWidget(shared::plain_label(QString::fromUtf8(field.label), form));
      auto* input = new shared::TextInput("ssh-auth-field-" + std::to_string(index++), QString(), form);
      // A field whose answer must not be echoed is masked.
      input->set_masked(!field.echo);
      // Enter in any field submits the whole form, even when other fields are still empty.
      input->on_submit([dialog] { dialog->confirm(); });
      column->addWidget(input);
      inputs.push_back(input);
    }
    dialog->set_content(form);
  }
  auto* footer = shared::build_dialog_footer(texts.confirm_id, texts.confirm_label);
  if (texts.danger) footer->confirm_button()->set_variant(shared::ButtonVariant::Danger);
  dialog->set_footer(footer);

  // Shared by both handlers and the dialog's end, so that exactly one answer goes.
  auto pending = std::make_shared<std::function<void(QuestionAnswer)>>(std::move(answer));
  // The handlers hold copies of this function, but the copies share one `pending`, so an answer
  // given through one is seen by all.
  auto reply = [pending](QuestionAnswer a) {
    if (!*pending) return;
    // Taken out and cleared before the call: if the callback itself closes or destroys the dialog,
    // the nested reply finds nothing pending and returns.
    auto f = std::move(*pending);
    *pending = nullptr;
    f(std::move(a));
  };
  const bool login = question.kind == ConnectionQuestion::Kind::Login;
  dialog->on_confirm([reply, inputs, login] {
    if (!login) {
      reply(QuestionAnswer::trust());
      return true;
    }
    std::vector<base::SecretString> answers;
    // Answers go in the order of the question's fields, empty ones included, so each keeps its
    // position.
    for (shared::TextInput* input : inputs) {
      QByteArray typed = input->text().toUtf8();
      answers.emplace_back(std::string_view(typed.constData(), std::size_t(typed.size())));
      // This UTF-8 copy is overwritten and the field emptied once the answer is in its
      // SecretString.
      typed.fill('\0');
      input->clear();
    }
    reply(QuestionAnswer::texts(std::move(answers)));
    return true;
  });
  dialog->on_cancel([reply] { reply(QuestionAnswer::cancel()); });
  // Covers a dialog deleted with its parent before any choice was made. After an answer it does
  // nothing, and it touches no widget, since those are going away.
  QObject::connect(dialog, &QObject::destroyed, [reply] { reply(QuestionAnswer::cancel()); });
  dialog->open();
  if (!inputs.empty()) inputs.front()->setFocus();
  keep_danger_off_enter(dialog, texts);
  return dialog;
}

}  // namespace korvane::terminal

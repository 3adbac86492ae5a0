#include "terminal/qt/connection_question.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/plain_text.h"
#include "ssh_terminal/describe.h"

namespace korvane::terminal {
namespace {

QString from_utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool blank(const std::string& s) { return base::trim_unicode_white(s).empty(); }

std::string join_saved(const std::vector<std::string>& fingerprints) {
  const std::string separator = i18n::localize("common.list.separator").toStdString();
  std::string out;
  for (const auto& f : fingerprints) out += (out.empty() ? "" : separator) + f;
  return out;
}

QString with_origin(const std::optional<QString>& origin, const QString& text) {
  if (!origin) return text;
  return text.trimmed().isEmpty() ? *origin : *origin + QStringLiteral("\n\n") + text;
}

}  // namespace

ConnectionQuestionTexts connection_question_texts(const ssh::ConnectionPrompt& prompt,
                                                  const std::optional<QString>& origin) {
  ConnectionQuestionTexts out;
  if (auto* login = std::get_if<ssh::LoginPrompt>(&prompt)) {
    const std::string title = ssh_terminal::auth_prompt_title(*login);
    out.element_id = "ssh-auth-dialog";
    out.title = blank(title) ? i18n::localize("workspace.auth.title") : from_utf8(title);
    out.message = with_origin(origin, from_utf8(ssh_terminal::auth_prompt_instructions(*login)));
    out.fields = ssh_terminal::auth_prompt_field(*login);
    out.confirm_id = "ssh-auth-submit";
    out.confirm_label = i18n::localize("workspace.auth.continue");
    return out;
  }
  if (auto* unknown = std::get_if<ssh::UnknownHostKey>(&prompt)) {
    out.element_id = "host-key-unknown-dialog";
    out.title = i18n::localize("workspace.host_key.unknown_title");
    out.message = with_origin(origin, from_utf8(ssh_terminal::describe_unknown_host(*unknown)));
    out.confirm_id = "host-key-trust";
    out.confirm_label = i18n::localize("workspace.host_key.trust");
    return out;
  }
  const auto& changed = std::get<ssh::ChangedHostKey>(prompt);
  // The arguments only point at their texts: these must outlive the lookup.
  const std::string port = std::to_string(changed.port), saved = join_saved(changed.saved_fingerprints);
  i18n::Args args{{"host", changed.host},
                  {"port", port},
                  {"algorithm", changed.algorithm},
                  {"old", saved},
                  {"fingerprint", changed.fingerprint}};
  const char* key = "workspace.host_key.changed";
  if (changed.jump_host) {
    args.emplace_back("jump_host", *changed.jump_host);
    key = "workspace.host_key.changed_via_jump_host";
  }
  out.element_id = "host-key-changed-dialog";
  out.title = i18n::localize("workspace.host_key.changed_title");
  out.message = with_origin(origin, i18n::localize(key, args));
  out.confirm_id = "host-key-update";
  out.confirm_label = i18n::localize("workspace.host_key.update");
  out.danger = true;
  return out;
}

shared::Dialog* open_connection_question(const ssh::ConnectionPrompt& prompt,
                                         std::function<void(ssh::PromptAnswer)> answer, QWidget* parent) {
  const ConnectionQuestionTexts texts = connection_question_texts(prompt);
  auto* dialog = new shared::Dialog(texts.element_id, texts.title, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (!texts.message.isEmpty()) dialog->set_description(texts.message);

  std::vector<shared::TextInput*> inputs;
  if (!texts.fields.empty()) {
    auto* form = new QWidget(dialog);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (const ssh_terminal::PromptField& field : texts.fields) {
      // The labels may come from the server: plain text only.
      column->addWidget(shared::plain_label(from_utf8(field.label), form));
      auto* input = new shared::TextInput("ssh-auth-field-" + std::to_string(index++), QString(), form);
      input->set_masked(!field.echo);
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
  auto pending = std::make_shared<std::function<void(ssh::PromptAnswer)>>(std::move(answer));
  auto reply = [pending](ssh::PromptAnswer a) {
    if (!*pending) return;
    auto f = std::move(*pending);
    *pending = nullptr;
    f(std::move(a));
  };
  const bool login = std::holds_alternative<ssh::LoginPrompt>(prompt);
  dialog->on_confirm([reply, inputs, login] {
    if (!login) {
      reply(ssh::PromptAnswer::trust());
      return true;
    }
    std::vector<base::SecretString> answers;
    for (shared::TextInput* input : inputs) {
      QByteArray typed = input->text().toUtf8();
      answers.emplace_back(std::string_view(typed.constData(), std::size_t(typed.size())));
      typed.fill('\0');
      input->clear();
    }
    reply(ssh::PromptAnswer::texts(std::move(answers)));
    return true;
  });
  dialog->on_cancel([reply] { reply(ssh::PromptAnswer::cancel()); });
  QObject::connect(dialog, &QObject::destroyed, [reply] { reply(ssh::PromptAnswer::cancel()); });
  dialog->open();
  if (!inputs.empty()) inputs.front()->setFocus();
  return dialog;
}

}  // namespace korvane::terminal

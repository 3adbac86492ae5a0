#pragma once

// The dialog of one question that a connection puts to the user while it logs in: the
// fields of a login prompt (password, passphrase, the codes of a keyboard-interactive
// login), or the trust question of an unknown or changed host key. Whatever the user
// does, the callback runs exactly once: with the typed answers, the trust, or the
// cancellation when the dialog is dismissed or destroyed.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/connection_question.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::terminal {

// The dialog's element ids and texts in the interface language, for this dialog and for
// the workspace's queue of questions alike. `origin` (what is connecting, when it is not
// the terminal itself) goes before the message.
struct ConnectionQuestionTexts {
  std::string element_id;
  QString title;
  QString message;
  std::vector<QuestionField> fields;  // login questions only
  std::string confirm_id;
  QString confirm_label;
  bool danger = false;  // replacing a saved host key
};
ConnectionQuestionTexts connection_question_texts(const ConnectionQuestion& question,
                                                  const std::optional<QString>& origin = std::nullopt);

// When the question's confirm is the dangerous one (replacing a saved host key), Enter,
// Space and Escape decline, from Cancel, and the replacement takes its own button. Call it
// once the dialog is open.
void keep_danger_off_enter(shared::Dialog* dialog, const ConnectionQuestionTexts& texts);

// Opens the dialog (it deletes itself once closed) and returns it.
shared::Dialog* open_connection_question(const ConnectionQuestion& question, std::function<void(QuestionAnswer)> answer,
                                         QWidget* parent);

}  // namespace korvane::terminal

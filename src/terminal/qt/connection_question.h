#pragma once

// The dialog of one question that a connection puts to the user while it logs in: the
// fields of a login prompt (password, passphrase, the codes of a keyboard-interactive
// login), or the trust question of an unknown or changed host key. Whatever the user
// does, the callback runs exactly once: with the typed answers, the trust, or the
// cancellation when the dialog is dismissed or destroyed.

#include <functional>

#include "ssh/prompt.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::terminal {

// Opens the dialog (it deletes itself once closed) and returns it.
shared::Dialog* open_connection_question(const ssh::ConnectionPrompt& prompt,
                                         std::function<void(ssh::PromptAnswer)> answer, QWidget* parent);

}  // namespace korvane::terminal

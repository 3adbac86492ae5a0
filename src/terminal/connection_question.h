#pragma once

// A question that a connection puts to the user while it logs in, and the user's answer.
// The transport that asks writes the texts, in the interface language, so that the view
// shows a question of any connection kind without knowing that kind.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/secure.h"

namespace korvane::terminal {

// A field of a login question; its label may come from the server.
struct QuestionField {
  std::string label;
  bool echo = false;
  bool operator==(const QuestionField&) const = default;
};

struct ConnectionQuestion {
  // A login asks for the fields' texts; a host key asks to be trusted, a changed one
  // to replace the key that was saved.
  enum class Kind : std::uint8_t { Login, UnknownHostKey, ChangedHostKey };
  Kind kind = Kind::Login;
  std::string title;
  std::string message;
  std::vector<QuestionField> fields;  // Login only
};

struct QuestionAnswer {
  enum class Kind : std::uint8_t { Trust, Answers, Cancel };
  Kind kind = Kind::Cancel;
  std::vector<base::SecretString> answers;  // one per field, for Answers

  static QuestionAnswer trust() { return {Kind::Trust, {}}; }
  static QuestionAnswer cancel() { return {Kind::Cancel, {}}; }
  static QuestionAnswer texts(std::vector<base::SecretString> answers) { return {Kind::Answers, std::move(answers)}; }
};

}  // namespace korvane::terminal

#pragma once

// The connection question a workspace shows now, its dialog and how many wait: a test answers
// the question on screen and checks that a withdrawn one is gone.

#include <cstddef>
#include <optional>

#include "shared/dialog.h"
#include "workspace/services/connection_questions.h"

namespace korvane::workspace {

struct ConnectionQuestionsWatch {
  static std::size_t waiting(const ConnectionQuestions& questions) { return questions.queue_.size(); }
  static std::optional<ConnectionKey> current(const ConnectionQuestions& questions) {
    if (!questions.current_) return std::nullopt;
    return questions.current_->key;
  }
  static shared::Dialog* current_dialog(const ConnectionQuestions& questions) {
    return questions.current_ ? questions.current_->dialog.data() : nullptr;
  }
};

namespace testing {

inline std::optional<ConnectionKey> current_question(const ConnectionQuestions& questions) {
  return ConnectionQuestionsWatch::current(questions);
}

inline shared::Dialog* current_question_dialog(const ConnectionQuestions& questions) {
  return ConnectionQuestionsWatch::current_dialog(questions);
}

inline std::size_t waiting(const ConnectionQuestions& questions) {
  return ConnectionQuestionsWatch::waiting(questions);
}

}  // namespace testing
}  // namespace korvane::workspace

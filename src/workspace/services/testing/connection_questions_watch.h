#pragma once

// The connection question a workspace shows now, its dialog and how many wait: a test answers
// the question on screen and checks that a withdrawn one is gone, and that a wait runs no timer.

#include <QAbstractEventDispatcher>
#include <QObject>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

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
  static bool timer_running(const ConnectionQuestions& questions) {
    std::vector<const QObject*> objects{&questions, &questions.modal_wait_};
    for (const QObject* child : questions.findChildren<QObject*>()) objects.push_back(child);
    auto* const dispatcher = QAbstractEventDispatcher::instance(questions.thread());
    return std::any_of(objects.begin(), objects.end(), [&](const QObject* object) {
      return !dispatcher->registeredTimers(const_cast<QObject*>(object)).isEmpty();
    });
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

// Whether the queue, anything it owns or its watch on an open dialog has a timer running.
inline bool timer_running(const ConnectionQuestions& questions) {
  return ConnectionQuestionsWatch::timer_running(questions);
}

}  // namespace testing
}  // namespace korvane::workspace

#pragma once

// The one queue of questions that connecting sessions put to the user (login answers,
// unknown and changed host keys). Terminals, SFTP tabs and forwards may all ask at once;
// the queue shows one question at a time, in the order they came, and drops a question
// whose connection no longer waits before its turn comes.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "hosts/model/records.h"
#include "shared/modal_wait.h"
#include "terminal/qt/connection_question.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::workspace {

// 0 a terminal tab, 1 an SFTP tab or Files explorer, 2 a port forward.
enum class ConnectionSource : std::uint8_t { Terminal = 0, Explorer = 1, Forward = 2 };

struct ConnectionKey {
  ConnectionSource source = ConnectionSource::Terminal;
  std::uint64_t id = 0;     // tab key, explorer key or forward id
  std::uint64_t stamp = 0;  // the connection's stamp; terminals carry none (0)
  bool operator==(const ConnectionKey&) const = default;
};

// The route back to the waiting connection. Called at most once; a question dropped
// without an answer is answered with a cancel, which the connection sees as abandoned.
using PromptReply = std::function<void(terminal::QuestionAnswer)>;

struct QueuedQuestion {
  ConnectionKey key;
  hosts::Id host_id = 0;
  terminal::ConnectionQuestion question;
  PromptReply reply;
  // "Port forward “…” is connecting through …" for a forward's question.
  std::optional<QString> origin;
};

using QuestionTexts = terminal::ConnectionQuestionTexts;

// The dialog's title, message and fields for a question, in the interface language.
QuestionTexts question_texts(const QueuedQuestion& question);

class ConnectionQuestions : public QObject {
 public:
  // Dialogs open on `window`; it must outlive the queue.
  explicit ConnectionQuestions(QWidget* window);
  ~ConnectionQuestions() override;

  // Whether the connection still waits for this question (the tab is open, the stamp
  // is current). None: every question is wanted.
  std::function<bool(const ConnectionKey&)> wanted;
  // True while nothing may be shown for a reason other than an open dialog (the app lock
  // is on). Whoever makes it true calls try_again() once it may have turned false. Another
  // dialog open always holds questions back: the queue asks again once it hides or goes.
  std::function<bool()> blocked;

  void queue(QueuedQuestion question);
  // Withdraws the connection's questions, the waiting ones and the one on screen.
  void cancel(const ConnectionKey& key);
  // Withdraws every question of the host's connections.
  void cancel_host(hosts::Id host_id);
  // Drops waiting questions of the explorer whose stamp is not `stamp`, and withdraws
  // the one on screen when it is such a question.
  void cancel_stale_explorer(std::uint64_t explorer, std::uint64_t stamp) {
    cancel_stale(ConnectionSource::Explorer, explorer, stamp);
  }
  // The same for any source that stamps its connections (explorers, forwards).
  void cancel_stale(ConnectionSource source, std::uint64_t id, std::uint64_t stamp);
  // Something that held questions back may have ended: on the next turn, the next question
  // shows unless something still stands in the way.
  void try_again();

 private:
  friend struct ConnectionQuestionsWatch;  // the tests' look at the question shown (testing/)
  struct Shown {
    ConnectionKey key;
    hosts::Id host_id = 0;
    QPointer<shared::Dialog> dialog;
    PromptReply reply;
  };

  // Shows the next question now, or waits for what stands in the way.
  void try_now();
  void show_next();
  void open_dialog(QueuedQuestion question);
  void answer(terminal::QuestionAnswer answer);
  void withdraw_current();

  QWidget* window_;
  std::deque<QueuedQuestion> queue_;
  std::optional<Shown> current_;
  shared::ModalWait modal_wait_{[this] { try_now(); }};
  bool try_posted_ = false;
};

}  // namespace korvane::workspace

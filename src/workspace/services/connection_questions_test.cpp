// The window's queue of connection questions: one at a time in the order they came, each
// held back while another dialog is open and shown once it closes, with nothing looking
// again in between; the queue's end answers every question it still holds.

#include "workspace/services/connection_questions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "net_terminal/questions.h"
#include "shared/dialog.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "workspace/services/testing/connection_questions_watch.h"

namespace korvane::workspace {
namespace {

using shared::testing::shown_dialog;
using shared::testing::visible_dialog;
using Answered = std::pair<std::uint64_t, terminal::QuestionAnswer::Kind>;

constexpr const char* kAsked = "host-key-unknown-dialog";

class QuestionQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ASSERT_TRUE(shared::testing::show_window(window));
  }

  // An unknown host key of the terminal tab `tab`; its answer is noted in `answered`.
  QueuedQuestion question(std::uint64_t tab) {
    QueuedQuestion q;
    q.key = {ConnectionSource::Terminal, tab, 0};
    q.question.kind = terminal::ConnectionQuestion::Kind::UnknownHostKey;
    q.question.title = "Unknown host key";
    q.question.message = "Host: h" + std::to_string(tab) + ".example";
    q.reply = [this, tab](terminal::QuestionAnswer a) { answered.emplace_back(tab, a.kind); };
    return q;
  }

  shared::Dialog* open_other(const char* id) {
    auto* dialog = new shared::Dialog(id, QStringLiteral("Other"), &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    EXPECT_EQ(shown_dialog(id, 5000), dialog);
    return dialog;
  }

  // A while in which a question, were it not held back, would show; nothing may run.
  void expect_held(const char* why) {
    QTest::qWait(100);
    EXPECT_EQ(visible_dialog(kAsked), nullptr) << why;
    EXPECT_EQ(testing::current_question(*questions), std::nullopt) << why;
    EXPECT_FALSE(testing::timer_running(*questions)) << why << ": a wait looks again by itself";
  }

  QWidget window;
  ConnectionQuestions* questions = new ConnectionQuestions(&window);
  std::vector<Answered> answered;
};

// Behind two dialogs: the one closed on top leaves the one under it to wait for, and the
// question shows once that one is deleted too; the second question follows the first.
TEST_F(QuestionQueue, WaitsForEveryOpenDialogAndShowsInTurnOnceTheyHaveGone) {
  QPointer<shared::Dialog> below = open_other("below-dialog");
  QPointer<shared::Dialog> above = open_other("above-dialog");
  questions->queue(question(1));
  questions->queue(question(2));
  expect_held("never over another dialog");
  EXPECT_EQ(testing::waiting(*questions), 2u);

  above->cancel();
  expect_held("the dialog under it is still open");

  delete below.data();  // gone without being closed first
  shared::Dialog* first = shown_dialog(kAsked, 5000);
  ASSERT_NE(first, nullptr) << "shown once no dialog is open";
  ASSERT_EQ(testing::current_question(*questions)->id, 1u);
  EXPECT_EQ(testing::waiting(*questions), 1u);
  EXPECT_FALSE(testing::timer_running(*questions));

  first->confirm();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::current_question(*questions) && testing::current_question(*questions)->id == 2u; }, 5000))
      << "the next comes once the first is answered";
  shared::Dialog* second = visible_dialog(kAsked);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  second->cancel();
  EXPECT_EQ(answered, (std::vector<Answered>{{1, terminal::QuestionAnswer::Kind::Trust},
                                             {2, terminal::QuestionAnswer::Kind::Cancel}}));
  QTest::qWait(50);
  EXPECT_EQ(testing::current_question(*questions), std::nullopt);
  EXPECT_FALSE(testing::timer_running(*questions));
}

// The connections still waiting hear that nobody will answer: those behind the question on
// screen in their order, then the one on screen, whose dialog goes with the queue.
TEST_F(QuestionQueue, ItsEndCancelsTheQuestionShownAndThoseWaiting) {
  questions->queue(question(1));
  questions->queue(question(2));
  questions->queue(question(3));
  ASSERT_NE(shown_dialog(kAsked, 5000), nullptr);
  delete questions;
  questions = nullptr;
  EXPECT_EQ(visible_dialog(kAsked), nullptr);
  EXPECT_EQ(answered, (std::vector<Answered>{{2, terminal::QuestionAnswer::Kind::Cancel},
                                             {3, terminal::QuestionAnswer::Kind::Cancel},
                                             {1, terminal::QuestionAnswer::Kind::Cancel}}));
}

// An unknown key's fingerprint with a "/" near its end is drawn on one line of its own, in
// each language and at each interface font size, in a dialog as narrow as it opens; no line of
// the text holds a lone letter.
TEST(AskedHostKey, TheFingerprintStaysOnOneLine) {
  const std::string fingerprint = "uN3Zq0dOaXh8vQ2kY7pTfR1sLmW9cJbE4gHiK6oV+x/y";
  shared::testing::ThemeForATest theme;
  for (const float font : {12.0f, 14.0f, 16.0f}) {
    theme.use(false, font);
    for (const char* locale : {"en", "ja", "zh-CN"}) {
      SCOPED_TRACE(std::string(locale) + " at " + std::to_string(int(font)) + " px");
      i18n::set_locale(locale);
      QWidget window;
      ASSERT_TRUE(shared::testing::show_window(window));
      auto* questions = new ConnectionQuestions(&window);
      QueuedQuestion q;
      q.key = {ConnectionSource::Terminal, 1, 0};
      q.question = net_terminal::connection_question(
          net::UnknownHostKey{"db.lan", "ssh-ed25519", "SHA256:" + fingerprint, std::nullopt, 22});
      q.reply = [](terminal::QuestionAnswer) {};
      questions->queue(std::move(q));
      QPointer<shared::Dialog> dialog = shown_dialog(kAsked, 20000);
      ASSERT_TRUE(dialog);
      QApplication::processEvents();
      auto* message = dialog->findChild<QLabel*>(QStringLiteral("connection-question-message"));
      ASSERT_TRUE(message);
      const QStringList lines = testsupport::drawn_lines(*message);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(QString::fromStdString(fingerprint));
      })) << "the fingerprint broken over lines";
      for (const QString& line : lines)
        EXPECT_GT(std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetterOrNumber(); }), 1)
            << "a lone letter on a line: " << line.toStdString();
      delete questions;
      if (dialog) delete dialog.data();
    }
  }
  i18n::set_locale("en");
}

// The dialog that goes with the queue still tells of its going to whatever watches it: the
// application's style sheet keeps every widget it styled until told, and would style the
// freed dialog on its next change.
TEST_F(QuestionQueue, TheDialogThatGoesWithItTellsItsWatchersItHasGone) {
  questions->queue(question(1));
  shared::Dialog* shown = shown_dialog(kAsked, 5000);
  ASSERT_NE(shown, nullptr);
  bool told = false;
  QObject::connect(shown, &QObject::destroyed, [&told] { told = true; });
  delete questions;
  questions = nullptr;
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace korvane::workspace

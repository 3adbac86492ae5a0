// A transfer's question that comes while another dialog is open waits for it, and for each
// dialog under it, and shows once the last one has closed.

#include "explorer/qt/transfers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "sftp/transport.h"
#include "shared/dialog.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/widget_testing.h"
#include "ssh/sftp/batch.h"
#include "explorer/qt/testing/transfers_watch.h"

namespace korvane::explorer::qt {
namespace {

using shared::testing::shown_dialog;
using shared::testing::visible_dialog;

shared::Dialog* open_other(const char* id, QWidget* window) {
  auto* dialog = new shared::Dialog(id, QStringLiteral("Other"), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  EXPECT_EQ(shown_dialog(id, 5000), dialog);
  return dialog;
}

sftp::message::Question question() {
  return {"/srv/x.txt", "it is there", 7, 0};
}

// The transfers of a window on show, with no panes and no worker: what they ask is all.
class TransferQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QWidget window;
  Transfers transfers{TransfersSetup{}, &window};
};

TEST_F(TransferQuestion, WaitsForEveryDialogOpenAndShowsOnceTheyHaveClosed) {
  QPointer<shared::Dialog> below = open_other("below-dialog", &window);
  QPointer<shared::Dialog> above = open_other("above-dialog", &window);
  transfers.on_message(sftp::message::Question{question()});
  QTest::qWait(20);  // a while in which the question, were it not held back, would show
  EXPECT_EQ(visible_dialog("transfer-question"), nullptr) << "never over another dialog";

  above->cancel();
  QTest::qWait(20);
  EXPECT_EQ(visible_dialog("transfer-question"), nullptr) << "the dialog under it is still open";

  below->cancel();
  shared::Dialog* asked = shown_dialog("transfer-question", 5000);
  ASSERT_NE(asked, nullptr) << "shown once no dialog is open";
  EXPECT_EQ(testing::pending_question(transfers)->id, 7u);
  asked->cancel();
}

// A dialog deleted while open ends the wait as a closed one does; a question withdrawn
// while it waits is never shown.
TEST_F(TransferQuestion, ADeletedDialogEndsTheWaitAndAWithdrawnQuestionStaysAway) {
  delete open_other("deleted-dialog", &window);  // gone without being closed first
  transfers.on_message(sftp::message::Question{question()});
  ASSERT_NE(shown_dialog("transfer-question", 5000), nullptr);
  visible_dialog("transfer-question")->cancel();

  QPointer<shared::Dialog> other = open_other("other-dialog", &window);
  transfers.on_message(sftp::message::Question{question()});
  transfers.on_message(sftp::message::ConnectionNotice{});  // the connection went: nothing to ask
  delete other.data();
  QTest::qWait(20);  // a while in which the withdrawn question, were it asked, would show
  EXPECT_EQ(visible_dialog("transfer-question"), nullptr);
}

// Skip, and Restart when there is an unfinished transfer, stand between Cancel and the
// answer the dialog asks for: the keys walk them as they are drawn.
TEST_F(TransferQuestion, TabWalksTheFooterAsDrawn) {
  namespace q = ssh::sftp::question;
  const struct {
    std::uint8_t kind;
    std::vector<std::string> drawn;
  } cases[] = {
      {q::kConflict, {"transfer-question-cancel", "transfer-question-skip", "transfer-question-confirm"}},
      {q::kResumeFound,
       {"transfer-question-cancel", "transfer-question-skip", "transfer-question-restart",
        "transfer-question-confirm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    transfers.on_message(sftp::message::Question{"/srv/x.txt", "it is there", 7, c.kind});
    shared::Dialog* asked = shown_dialog("transfer-question", 5000);
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(asked));
    const auto walk = shared::testing::walk_footer(asked);
    EXPECT_EQ(walk.drawn, c.drawn);
    EXPECT_EQ(walk.tab, walk.drawn);
    EXPECT_EQ(walk.back, walk.drawn);
    QPointer<shared::Dialog> alive(asked);
    asked->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 5000));
  }
}

}  // namespace
}  // namespace korvane::explorer::qt

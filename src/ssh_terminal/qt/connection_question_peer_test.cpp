// A connection's questions answered in the terminal's own dialogs, against a real sshd that
// asks for a password and a one-time code (PAM) and whose host key is not yet trusted.
#include "terminal/qt/connection_question.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/questions.h"
#include "ssh_terminal/worker.h"
#include "terminal/qt/terminal_panel.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal {
namespace {

// Both the check script and the typed answer use this value. The script holds it between single
// quotes, so it may contain spaces but no single quote.
constexpr const char* kPassword = "open sesame 7";

// A password check and a time-based code (the RFC 6238 test seed) through PAM.
struct CodeServer {
  // Declared before `server` and so destroyed after it: the PAM stack refers to the files in this
  // folder by path for as long as sshd takes logins.
  testsupport::TempDir pam{"korvane-pam"};
  std::unique_ptr<testsupport::SshdServer> server;
  CodeServer() {
    // The name ends at the newline that id prints. It has to match the login user, or pam_oath
    // finds no entry to check the code against.
    const std::string user =
        testsupport::run({"id", "-un"}).output.substr(0, testsupport::run({"id", "-un"}).output.find('\n'));
    // pam_exec hands the password over on standard input with a closing NUL, which tr removes
    // before the comparison. The exit status of that comparison is the verdict.
    pam.write("check.sh", std::string("#!/bin/sh\npw=$(tr -d '\\000')\n[ \"$pw\" = '") + kPassword + "' ]\n", 0755);
    pam.write("users.oath", "HOTP/T30/6 " + user + " - 3132333435363738393031323334353637383930\n", 0600);
    testsupport::SshdOptions o;
    // With key logins off, the session has to go through the questions.
    o.extra_config = {"PubkeyAuthentication no", "MaxAuthTries 30"};
    o.kbd_interactive_authentication = true;
    // Both auth modules are required and run in order, so the password is asked before the code.
    // window=20 also accepts codes from neighbouring time steps, so a login does not fail when the
    // step turns between computing the code and checking it.
    o.pam_stack = "auth required pam_exec.so expose_authtok quiet " + (pam.path() / "check.sh").string() +
                  "\nauth required pam_oath.so usersfile=" + (pam.path() / "users.oath").string() +
                  " window=20 digits=6\naccount required pam_permit.so\nsession required pam_permit.so\n"
                  "password required pam_deny.so";
    server = std::make_unique<testsupport::SshdServer>(o);
  }
};

// A code belongs to one 30-second step, so call this right before typing it. The secret must stay
// the same as the one in users.oath. The cut to six characters drops the newline.
std::string current_code() {
  return testsupport::run({"oathtool", "--totp", "-b", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}).output.substr(0, 6);
}

// Returns null if no visible top-level widget has this name within 30 seconds. qWaitFor keeps the
// event loop running meanwhile, which the session's question needs in order to become a dialog.
// The cast is unchecked, so `id` must be the name of a dialog.
shared::Dialog* wait_dialog(const char* id) {
  shared::Dialog* found = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == id && w->isVisible()) found = static_cast<shared::Dialog*>(w);
        return found != nullptr;
      },
      30000);
  return shown ? found : nullptr;
}

// A failed ASSERT here leaves this helper and not the test that called it, which goes on to its
// next wait.
void answer_field(shared::Dialog* dialog, const std::string& text) {
  auto* field = dialog->findChild<shared::TextInput*>("ssh-auth-field-0");
  ASSERT_NE(field, nullptr);
  field->setText(QString::fromStdString(text));
  QTest::keyClick(field, Qt::Key_Return);
}

TEST(ConnectionQuestions, TextsAndExactlyOneAnswer) {
  i18n::set_locale("en");
  // A server's prompts are shown as they stand, never as markup.
  ssh::AuthPrompt asked;
  asked.kind = ssh::AuthPrompt::Kind::KeyboardInteractive;
  asked.prompts = {{"<b>Code</b>:", true}, {"PIN:", false}};
  std::vector<QuestionAnswer> answers;
  // A QPointer, because an answered dialog deletes itself; the pointer turning null is how the
  // test sees it gone.
  QPointer<shared::Dialog> login = open_connection_question(
      ssh_terminal::connection_question(ssh::LoginPrompt{std::nullopt, asked}),
      [&](QuestionAnswer a) { answers.push_back(std::move(a)); }, nullptr);
  EXPECT_EQ(login->windowTitle().toStdString(), "SSH authentication");
  bool plain = false;
  for (QLabel* label : login->findChildren<QLabel*>())
    if (label->text() == "<b>Code</b>:") plain = label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(plain);
  auto* code = login->findChild<shared::TextInput*>("ssh-auth-field-0");
  auto* pin = login->findChild<shared::TextInput*>("ssh-auth-field-1");
  ASSERT_TRUE(code && pin);
  // The flag beside each prompt says whether typing may be seen: true gives a normal field, false
  // a masked one.
  EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
  code->setText("123456");
  pin->setText("0000");
  login->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login; }, 5000));
  // Counted after the dialog is destroyed, because destruction without an answer reports Cancel; a
  // second entry would mean that the closing dialog answered again.
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].kind, QuestionAnswer::Kind::Answers);
  ASSERT_EQ(answers[0].answers.size(), 2u);
  EXPECT_EQ(answers[0].answers[0].view(), "123456");
  EXPECT_EQ(answers[0].answers[1].view(), "0000");

  // A changed key lists every saved fingerprint; a dialog that goes unanswered cancels.
  answers.clear();
  ssh::ChangedHostKey changed{"db.lan", "ssh-ed25519", {"SHA256:old1", "SHA256:old2"}, "SHA256:new", std::nullopt, 22};
  // A plain pointer is enough here, since the test deletes this dialog itself while it is still
  // open.
  auto* dialog = open_connection_question(
      ssh_terminal::connection_question(changed), [&](QuestionAnswer a) { answers.push_back(std::move(a)); }, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Server host key changed");
  bool listed = false;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    listed |=
        label->text().contains("Saved fingerprint: SHA256:old1, SHA256:old2\nServer’s fingerprint now: SHA256:new");
  EXPECT_TRUE(listed);
  EXPECT_NE(dialog->findChild<QWidget*>("host-key-update"), nullptr);
  delete dialog;
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, QuestionAnswer::Kind::Cancel);

  // Enter on the changed key declines: the replacement takes its own button.
  answers.clear();
  QPointer<shared::Dialog> again = open_connection_question(
      ssh_terminal::connection_question(changed), [&](QuestionAnswer a) { answers.push_back(std::move(a)); }, nullptr);
  // The key goes to the widget that has focus, as a real Enter would, so the result rests on the
  // dialog's own choice of focus and default button.
  QTest::keyClick(again->focusWidget() ? again->focusWidget() : again.data(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 5000));
  EXPECT_EQ(answers[0].kind, QuestionAnswer::Kind::Cancel);
  // The callback refers to the local `answers`, so the dialog must not outlive this scope. If it
  // has already deleted itself the pointer is null, and deleting null does nothing.
  delete again.data();
}

TEST(ConnectionQuestions, HostKeyPasswordAndCodeAreAnsweredInTheTerminal) {
  i18n::set_locale("en");
  CodeServer sshd;
  ssh::testing::PeerWorld world;
  // Creates an empty file: with no saved key the host counts as unknown, and the first question is
  // about trust.
  std::ofstream(world.known_hosts());
  auto factory = std::make_shared<ssh_terminal::SshTransportFactory>(
      world.request, ssh::testing::plan_for(*sshd.server, ssh::AuthKind::Password));
  TerminalPanel panel(1, RemoteHost{1, "box", "127.0.0.1", shared::HostProtocol::Ssh, std::nullopt, 0, 0, false},
                      factory, std::nullopt, nullptr);
  // Grows by 1 for each change notice that arrives while a latency value exists; notices from
  // before the first measurement add 0.
  int changes_with_latency = 0;
  panel.on_changed = [&] { changes_with_latency += panel.view().engine().latency().has_value(); };
  panel.resize(700, 400);
  panel.show();

  // First the host key, with the fingerprint the user checks.
  shared::Dialog* trust = wait_dialog("host-key-unknown-dialog");
  ASSERT_NE(trust, nullptr) << sshd.server->log();
  EXPECT_EQ(trust->windowTitle().toStdString(), "First connection to this host");
  // The pictures go to the folder named by KORVANE_BINARY_DIR, or to the working folder when it is
  // unset.
  const QString dir =
      QString::fromLocal8Bit(std::getenv("KORVANE_BINARY_DIR") ? std::getenv("KORVANE_BINARY_DIR") : ".");
  EXPECT_TRUE(trust->grab().save(dir + "/connection_question_host_key.png"));
  auto* trust_button = trust->findChild<QWidget*>("host-key-trust");
  ASSERT_NE(trust_button, nullptr);
  QTest::mouseClick(trust_button, Qt::LeftButton);

  // The first login is cancelled: the session ends as the user asked (no failure), and
  // nothing is asked again.
  shared::Dialog* password = wait_dialog("ssh-auth-dialog");
  ASSERT_NE(password, nullptr);
  auto* field = password->findChild<shared::TextInput*>("ssh-auth-field-0");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(password->grab().save(dir + "/connection_question_password.png"));
  QTest::keyClick(field, Qt::Key_Escape);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return panel.view().engine().lifecycle().state == LifecycleState::Exited; }, 30000));
  EXPECT_EQ(panel.view().engine().lifecycle().exit_code, 0u);

  // Again: the key is known now; the password and then the code are asked one after the other.
  panel.reconnect();
  QPointer<shared::Dialog> second = wait_dialog("ssh-auth-dialog");
  ASSERT_NE(second, nullptr);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "host-key-unknown-dialog" && w->isVisible());
  answer_field(second, kPassword);
  // The code's dialog has the same object name as the password's, so the first must vanish before
  // the next search; otherwise wait_dialog could return it again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second; }, 5000));
  shared::Dialog* code = wait_dialog("ssh-auth-dialog");
  ASSERT_NE(code, nullptr);
  answer_field(code, current_code());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return panel.view().engine().lifecycle().state == LifecycleState::Running; }, 30000))
      << panel.view().engine().lifecycle().reason << sshd.server->log();
  // The first latency probe answers soon after the login; the tab's header heard of it.
  std::unique_ptr<shared::LatencyLabel> latency;
  // Polled, because build_latency gives null until there is a value to show.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        latency.reset(panel.build_latency());
        return latency != nullptr;
      },
      20000));
  EXPECT_EQ(latency->objectName(), "terminal-latency-1");
  EXPECT_TRUE(latency->text().endsWith(" ms")) << latency->text().toStdString();
  EXPECT_GT(changes_with_latency, 0);
  // Closing is requested first, since a running session would not end by itself. The wait then
  // gives its threads up to ten seconds to finish before the panel, the factory and the server
  // leave scope.
  panel.view().engine().begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(panel.view().engine(), std::chrono::seconds(10)));
}

}  // namespace
}  // namespace korvane::terminal

// Test connection against the loopback sshd, through the dialog: the trust question with
// what `ssh-keygen -lf` says of the server's key, its answers, and the keys it never asks
// about.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "host/host_dialog.h"
#include "host/testing/store_fixture.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/secret_id.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/testing/remote_peer_fixture.h"
#include "testsupport/process.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "ui/element_id.h"
#include "shared/testing/notices.h"

namespace korvane::host {
namespace {

using ssh::testing::PeerWorld;
using ssh::testing::remote_server;

// The SHA-256 fingerprint of the server's key as OpenSSH prints it ("SHA256:...").
std::string fingerprint_of(const testsupport::SshdServer& server) {
  const auto out = testsupport::run({"ssh-keygen", "-lf", server.host_key().string() + ".pub"}).output;
  const auto at = out.find("SHA256:");
  return out.substr(at, out.find(' ', at) - at);
}

std::size_t known_host_lines(const PeerWorld& world) {
  const std::string text = ssh::testing::read_text(world.known_hosts());
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct TestConnection : ::testing::Test {
  PeerWorld world;
  QWidget window;
  std::shared_ptr<testing::StoreFixture> store =
      std::make_shared<testing::StoreFixture>(std::make_shared<keychain::MemoryCredentialStore>());
  QPointer<shared::Dialog> dialog;
  hosts::Id key_credential = 0;

  TestConnection() {
    i18n::set_locale("en");
    window.resize(1000, 800);
    window.show();
    key_credential = store->edit([](hosts::HostData& d) {
      return hosts::add_credential(
          d, {"key", remote_server().user(), remote_server().client_key().string(), hosts::CredentialKind::Key});
    });
  }
  ~TestConnection() override {
    if (dialog) delete dialog;
  }
  std::shared_ptr<ssh_terminal::ConnectionTester> tester() {
    ssh::TesterContext c;
    c.request = world.request;
    c.saved_secrets = world.saved;
    return ssh_terminal::make_connection_tester(std::move(c));
  }
  hosts::Id add_host(std::string name, std::string address, hosts::Route route = hosts::RouteDirect{}) {
    hosts::HostInput in;
    in.name = std::move(name);
    in.address = std::move(address);
    in.port = remote_server().port();
    in.credential_id = key_credential;
    in.route = std::move(route);
    return store->edit([&](hosts::HostData& d) { return *hosts::add_host(d, in); });
  }
  void open(hosts::Id host) {
    dialog = open_host_dialog({store->editor, tester(), {}}, {.host = host}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  }
  void start_test() {
    auto* button = ui::find_element<QAbstractButton>(dialog, "host-test-connection");
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The trust dialog once it opens, or null when the test ends without asking.
  shared::Dialog* wait_for_question() {
    shared::Dialog* trust = nullptr;
    const bool came = QTest::qWaitFor(
        [&] {
          trust = ui::find_element<shared::Dialog>(dialog, "host-trust-dialog");
          if (trust && !trust->isVisible()) trust = nullptr;
          return trust || !outcome().isEmpty();
        },
        30000);
    if (!came) ADD_FAILURE() << "no question and no outcome";
    return trust;
  }
  QString outcome() {
    for (auto* toast : shared::testing::toasts(shared::notification_area(dialog)))
      if (toast->notification().id == std::optional<std::string>("host-test")) return toast->notification().message;
    return {};
  }
  QString wait_for_outcome() {
    (void)QTest::qWaitFor([&] { return !outcome().isEmpty(); }, 30000);
    return outcome();
  }
  void clear_outcome() { shared::notification_area(dialog)->dismiss("host-test"); }
};

TEST_F(TestConnection, AsksOnceShowingTheKeyThenTrustWritesTheKnownHost) {
  open(add_host("lab", "127.0.0.1"));
  start_test();
  shared::Dialog* trust = wait_for_question();
  ASSERT_TRUE(trust);
  EXPECT_EQ(trust->windowTitle(), "First connection to this host");
  const QString message = ui::find_element<QLabel>(trust, "host-trust-message")->text();
  EXPECT_TRUE(message.startsWith(QString("Host: 127.0.0.1:%1\n").arg(remote_server().port()))) << message.toStdString();
  // The line names the digest once: the fingerprint follows without its own "SHA256:".
  const std::string fingerprint = fingerprint_of(remote_server());
  EXPECT_TRUE(message.contains(QString::fromStdString("\nSHA-256 fingerprint: " + fingerprint.substr(7) + "\n")))
      << message.toStdString();
  EXPECT_EQ(ui::find_element<QLabel>(trust, "host-trust-message")->textFormat(), Qt::PlainText);
  // Enter never trusts: Cancel is the default button, and Trust is not drawn as one.
  EXPECT_TRUE(ui::find_element<QPushButton>(trust, "close")->isDefault());
  EXPECT_FALSE(ui::find_element<QPushButton>(trust, "host-trust-confirm")->isDefault());
  EXPECT_NE(ui::find_element<shared::Button>(trust, "host-trust-confirm")->variant(), shared::ButtonVariant::Primary);
  QTest::mouseClick(ui::find_element<QAbstractButton>(trust, "host-trust-confirm"), Qt::LeftButton);
  EXPECT_EQ(wait_for_outcome(), "Connected");
  const std::string saved = ssh::testing::read_text(world.known_hosts());
  EXPECT_NE(saved.find(std::to_string(remote_server().port())), std::string::npos) << saved;
  const std::size_t lines = known_host_lines(world);
  EXPECT_GE(lines, 1u);

  clear_outcome();
  start_test();
  EXPECT_EQ(wait_for_question(), nullptr);
  EXPECT_EQ(outcome(), "Connected");
  EXPECT_EQ(known_host_lines(world), lines);
}

TEST_F(TestConnection, CancelEnterAndClosingDecline) {
  open(add_host("lab", "127.0.0.1"));
  const std::function<void(shared::Dialog*)> ways[] = {
      [](shared::Dialog* t) { QTest::mouseClick(ui::find_element<QAbstractButton>(t, "close"), Qt::LeftButton); },
      [](shared::Dialog* t) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : t, Qt::Key_Return);
      },
      [](shared::Dialog* t) { QTest::keyClick(t, Qt::Key_Escape); },
      [](shared::Dialog* t) { t->close(); },
  };
  for (const auto& answer : ways) {
    clear_outcome();
    start_test();
    shared::Dialog* trust = wait_for_question();
    ASSERT_TRUE(trust);
    answer(trust);
    EXPECT_EQ(wait_for_outcome(), "The host key wasn’t trusted");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(known_host_lines(world), 0u);
}

TEST_F(TestConnection, ANewKeyOfTheSecondJumpHostNamesIt) {
  world.trust(remote_server());
  const hosts::Id first = add_host("first-hop", "127.0.0.1");
  const hosts::Id second = add_host("second-hop", "localhost");
  open(add_host("target", "127.0.0.1", hosts::RouteJump{{first, second}}));
  start_test();
  shared::Dialog* trust = wait_for_question();
  ASSERT_TRUE(trust);
  const QString message = ui::find_element<QLabel>(trust, "host-trust-message")->text();
  EXPECT_TRUE(message.startsWith(QString("Jump host: second-hop\nHost: localhost:%1\n").arg(remote_server().port())))
      << message.toStdString();
  QTest::mouseClick(ui::find_element<QAbstractButton>(trust, "host-trust-confirm"), Qt::LeftButton);
  EXPECT_EQ(wait_for_outcome(), "Connected");
}

TEST_F(TestConnection, AChangedKeyIsBlockedWithoutAQuestion) {
  ssh::testing::trust_wrong_key(world, remote_server());
  open(add_host("lab", "127.0.0.1"));
  start_test();
  EXPECT_EQ(wait_for_question(), nullptr);
  EXPECT_TRUE(outcome().startsWith("The host key doesn’t match the saved one")) << outcome().toStdString();
}

TEST_F(TestConnection, AQuestionForAClosedFormIsAnsweredNo) {
  open(add_host("lab", "127.0.0.1"));
  start_test();
  delete dialog;
  // The test thread is not left waiting: its question finds no window and is answered no.
  QTest::qWait(3000);  // a while in which a trusted key, were it saved, would be written
  EXPECT_EQ(known_host_lines(world), 0u);
}

// The form goes while its test waits on the server or on the question that follows, and no
// event is handled meanwhile: the test's thread ends all the same, with the question
// answered no, so that nothing keeps the program's end waiting for it.
TEST_F(TestConnection, ItsThreadEndsWhenTheFormGoesWithoutTheWindowAnswering) {
  open(add_host("lab", "127.0.0.1"));
  const auto before = remote_server().log().size();
  start_test();
  ASSERT_TRUE(testsupport::wait_until(
      [&] { return remote_server().log().find("Connection from", before) != std::string::npos; }));
  delete dialog;
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-connection-test") == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(known_host_lines(world), 0u);
}

// A key credential whose passphrase is saved: the test unlocks the key with it, as a login
// does, and names a saved passphrase that is wrong.
TEST_F(TestConnection, AKeysSavedPassphraseIsTriedAsAtALogin) {
  world.trust(remote_server());
  const hosts::Id credential = store->edit([](hosts::HostData& d) {
    return hosts::add_credential(
        d, {"locked key", remote_server().user(), ssh::testing::encrypted_key().string(), hosts::CredentialKind::Key});
  });
  hosts::HostInput in;
  in.name = "locked";
  in.address = "127.0.0.1";
  in.port = remote_server().port();
  in.credential_id = credential;
  open(store->edit([&](hosts::HostData& d) { return *hosts::add_host(d, in); }));
  const struct {
    const char* saved;
    const char* outcome;
  } cases[] = {{"secret", "Connected"}, {"wrong", "Incorrect private key passphrase"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    ASSERT_TRUE(world.saved->store(keychain::SecretId::passphrase(ssh::testing::encrypted_key().string()),
                                   base::SecretString(c.saved)));
    clear_outcome();
    start_test();
    EXPECT_EQ(wait_for_outcome().toStdString(), c.outcome);
  }
}

// Test connection is disabled while its test runs, which hands the focus on to Cancel; the
// focus comes back to it once the test is done, whether it was clicked or pressed with Space,
// in the new host, edit host and quick connect dialogs. Enter then goes on from Test
// connection (it confirms the form) instead of pressing Cancel, which closed the dialog and
// dropped what was typed.
TEST_F(TestConnection, TheFocusComesBackToTestConnectionAndEnterGoesOnFromIt) {
  const hosts::Id edited = add_host("lab", "127.0.0.1");
  std::vector<hosts::Id> opened;
  enum class Kind { New, Edit, Quick };
  const struct {
    const char* name;
    Kind kind;
    bool by_keys;
  } cases[] = {{"new host, clicked", Kind::New, false},        {"new host, Space", Kind::New, true},
               {"edit host, clicked", Kind::Edit, false},      {"edit host, Space", Kind::Edit, true},
               {"quick connect, clicked", Kind::Quick, false}, {"quick connect, Space", Kind::Quick, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t hosts_before = store->data().hosts.size();
    const HostDialogContext context{store->editor, tester(), [&](hosts::Id id) { opened.push_back(id); }};
    if (c.kind == Kind::Edit)
      dialog = open_host_dialog(context, {.host = edited}, &window);
    else if (c.kind == Kind::New)
      dialog = open_host_dialog(context, {}, &window);
    else
      dialog = open_temporary_connection_dialog(context, {}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const auto input = [&](std::string_view id) { return ui::find_element<QLineEdit>(dialog, id); };
    if (c.kind != Kind::Edit) {
      const std::pair<std::string_view, QString> typed[] = {
          {"host-address", "127.0.0.1"},
          {"host-port", QString::number(remote_server().port())},
          {"host-user", QString::fromStdString(remote_server().user())}};
      for (const auto& [id, text] : typed) {
        ASSERT_TRUE(input(id)) << id;
        input(id)->setFocus();
        input(id)->selectAll();
        QTest::keyClicks(input(id), text);
      }
      QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "host-auth-source-2"), Qt::LeftButton);
    }
    auto* test = ui::find_element<QAbstractButton>(dialog, "host-test-connection");
    ASSERT_TRUE(test);
    if (c.by_keys) {
      test->setFocus(Qt::TabFocusReason);
      QTest::keyClick(test, Qt::Key_Space);
    } else {
      QTest::mouseClick(test, Qt::LeftButton);
    }
    if (shared::Dialog* trust = wait_for_question())
      QTest::mouseClick(ui::find_element<QAbstractButton>(trust, "host-trust-confirm"), Qt::LeftButton);
    EXPECT_FALSE(wait_for_outcome().isEmpty());
    // The window manager gives the dialog back its activation once the question has gone;
    // the offscreen platform leaves that to the test.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == test; }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(input("host-address")->text(), "127.0.0.1");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 10000)) << "Enter confirms the form";
    store->settle();
    if (c.kind == Kind::New) {
      EXPECT_EQ(store->data().hosts.size(), hosts_before + 1) << "the new host is saved";
    }
    if (c.kind == Kind::Quick) {
      EXPECT_FALSE(opened.empty()) << "the connection opens";
    }
    opened.clear();
  }
}

// An IPv6 literal typed in brackets goes out bare: the test reaches the server on ::1, and
// the saved host keeps the address that connected.
TEST_F(TestConnection, ABracketedIpv6AddressConnectsAndIsSavedBare) {
  static testsupport::SshdServer server(testsupport::SshdOptions{.ipv6_loopback = true});
  const hosts::Id credential = store->edit([](hosts::HostData& d) {
    return hosts::add_credential(d,
                                 {"v6 key", server.user(), server.client_key().string(), hosts::CredentialKind::Key});
  });
  hosts::HostInput in;
  in.name = "v6";
  in.address = "127.0.0.1";
  in.port = server.port();
  in.credential_id = credential;
  const hosts::Id host = store->edit([&](hosts::HostData& d) { return *hosts::add_host(d, in); });
  open(host);
  auto* address = ui::find_element<QLineEdit>(dialog, "host-address");
  ASSERT_TRUE(address);
  // Tested with no address, the form says so; the next test, with one, takes that notice away.
  const auto form_error = [&] {
    for (auto* toast : shared::testing::toasts(shared::notification_area(dialog)))
      if (toast->notification().id == std::optional<std::string>(shared::kFormErrorId)) return true;
    return false;
  };
  address->setFocus();
  address->selectAll();
  QTest::keyClick(address, Qt::Key_Backspace);
  start_test();
  ASSERT_TRUE(form_error());
  QTest::keyClicks(address, "[::1]");
  const auto before = server.log().size();
  start_test();
  EXPECT_FALSE(form_error());
  shared::Dialog* trust = wait_for_question();
  ASSERT_TRUE(trust) << outcome().toStdString();
  QTest::mouseClick(ui::find_element<QAbstractButton>(trust, "host-trust-confirm"), Qt::LeftButton);
  EXPECT_EQ(wait_for_outcome(), "Connected");
  EXPECT_NE(server.log().find("Connection from ::1 ", before), std::string::npos) << server.log();

  QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "commit"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    store->settle();
    const auto* saved = store->data().find_host(host);
    return saved && saved->address == "::1";
  })) << store->data().find_host(host)->address;
}

}  // namespace
}  // namespace korvane::host

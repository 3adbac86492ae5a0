// The sync dialogs as a user drives them, offscreen, over a real service whose worker the
// test answers: the texts and ids of each mode, the password checks, one operation per
// commit however often it is pressed, answers that come after closing, and the setup
// code's QR symbol read back by a QR reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/digest.h"
#include "host_store/store.h"
#include "hosts/data/host_data.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "sync_service/device_info.h"
#include "sync_service/qt/code_dialogs.h"
#include "sync_service/qt/password_dialog.h"
#include "sync_service/qt/remote_dialog.h"
#include "sync_service/qt/turn_off_dialog.h"
#include "sync_service/runtime.h"
#include "sync_service/testing/fake_worker.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "shared/testing/notices.h"
#include "shared/testing/button_watch.h"
#include "sync_service/qt/testing/remote_dialog_watch.h"

namespace korvane::sync_service {
namespace {

namespace loc = sync::location;
using testing::FakeWorker;

struct DialogsTest : ::testing::Test {
  SyncThreads threads;  // stopped last, on the test's thread
  testsupport::TempDir dir{"korvane-sync-ui"};
  QWidget window;
  // Kept by the fixture as well as handed to the host store, so a test can look up what the
  // service stored, such as the sync login or the keyring.
  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();
  std::shared_ptr<SyncService> service;

  void SetUp() override {
    i18n::set_locale("en");
    auto data = hosts::empty_hosts_data();
    data.secrets = secrets;
    hosts = std::make_shared<host::HostStore>(std::move(data));
    // The worker's remote root is the same temporary directory that folder() names as a location.
    worker->remote_root = dir.path().string();
    service = SyncService::create(hosts, worker->sync_worker(), threads.ui_runtime());
    service->set_sync_context(new_sync_context("Korvane/test", {"box", "linux", "1.0"}));
    window.resize(900, 700);
    window.show();
  }
  void TearDown() override {
    // Also covers a test that an ASSERT ended between hold() and release(): without this its jobs
    // would still be held when the threads stop.
    worker->release();
    // The jobs still running answer a service that is gone.
    QTest::qWait(50);
  }

  SyncLocation folder() const { return loc::Folder{dir.path().string()}; }
  std::vector<QString> notices() {
    std::vector<QString> out;
    // A toast belongs to this window's notification area also when it is drawn over a dialog, so
    // the list holds the dialogs' refusals and the window's own warnings together, the newest
    // last.
    for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
      out.push_back(toast->notification().message);
    return out;
  }
  QString last_notice() {
    auto all = notices();
    // No notice gives an empty text instead of a read past the end, so a comparison with an
    // expected text just fails and can be polled while the notice has yet to come.
    return all.empty() ? QString() : all.back();
  }
  template <class T = QWidget>
  static T* find(QWidget* dialog, std::string_view id) {
    return ui::find_element<T>(dialog, id);
  }
  // Replaces the whole text in one step, without key events or focus. The ASSERT leaves only this
  // helper: with a wrong id the test fails but runs on.
  static void type(QWidget* dialog, std::string_view id, const QString& text) {
    auto* input = find<shared::TextInput>(dialog, id);
    ASSERT_NE(input, nullptr) << id;
    input->setText(text);
  }
  static void click(QWidget* dialog, std::string_view id) {
    auto* button = find<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    // A press and release through the event path, not a direct call of the button's action, so a
    // disabled button ignores it as it would a user's press.
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The worker keeps every round until told; the ones the operations asked for end here.
  void finish_rounds() {
    while (worker->round_running()) worker->finish_round(report::Done{{}, hosts->revision(), {}});
  }
  std::size_t passwords_seen() {
    // The worker records passwords off the UI thread while a test polls this count, so the list is
    // read under its lock.
    std::lock_guard lock(worker->mutex_);
    return worker->passwords.size();
  }
  // The question before a login goes over plain http, when it shows over `dialog`.
  static shared::Dialog* plain_http_question(QWidget* dialog) {
    // A question already answered can remain a child for a while, so a hidden one is passed over.
    // The question is told by its English title, which holds because SetUp chose that locale.
    for (auto* d : dialog->findChildren<shared::Dialog*>())
      if (d->isVisible() && d->windowTitle() == "Send the password unencrypted?") return d;
    return nullptr;
  }
};

// A text of a setup code's outer form (the worker opens it): header, 16 sealed bytes and
// the check, in base64url.
std::string outer_form_code() {
  // The text is built from 77 bytes: 4 letters, one byte of value 1, three 32-bit numbers (12
  // bytes), 56 bytes of filling and a 4-byte check.
  std::string bytes = "QYNK";
  bytes += '\x01';
  // Written with the highest byte first: 65536 becomes 00 01 00 00 and 3 becomes 00 00 00 03.
  for (std::uint32_t v : {65536u, 3u, 1u})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  // These bytes are plain filling, nothing that was sealed: the text has the right form and no
  // more. What the code opens to is set in the worker's code_location.
  bytes += std::string(16 + 24 + 16, '\x07');
  // The check covers the 73 bytes before it, so it is taken before anything more is appended; the
  // first 4 bytes of the digest are kept.
  const auto check = base::sha256(bytes);
  bytes.append(reinterpret_cast<const char*>(check.data()), 4);
  std::string text = base::base64_encode(bytes, false);
  // Standard base64 and base64url differ in these two characters, so the swap is all the change
  // the alphabet needs.
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  return "korvane-sync:" + text;
}

TEST_F(DialogsTest, EachPasswordModeHasItsTextsAndFields) {
  // A mode that makes a new password (Create, Change) has the repeat field, the generator and the
  // line that it cannot be recovered. The three Unlock reasons have none of these and differ here
  // in their texts.
  const struct {
    PasswordMode mode;
    QString title, commit, description;
    bool new_password;
  } cases[] = {
      {password_mode::Create{folder()}, "Set up sync", "Set up sync", i18n::localize("sync.dialog.create_description"),
       true},
      {password_mode::Unlock{folder(), UnlockReason::Join}, "Join sync", "Join sync",
       i18n::localize("sync.dialog.join_description"), false},
      {password_mode::Unlock{folder(), UnlockReason::NewPassword}, "Enter the new sync password", "Keep syncing",
       i18n::localize("sync.dialog.new_password_description"), false},
      {password_mode::Unlock{folder(), UnlockReason::Reset}, "Rejoin sync", "Join sync",
       i18n::localize("sync.dialog.reset_description"), false},
      {password_mode::Change{}, "Change sync password", "Change", i18n::localize("sync.dialog.change_description"),
       true},
  };
  for (const auto& c : cases) {
    auto* dialog = open_sync_password_dialog(service, c.mode, std::nullopt, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), c.title);
    EXPECT_EQ(find<QPushButton>(dialog, "sync-commit")->text(), c.commit);
    EXPECT_EQ(find<QLabel>(dialog, "sync-dialog-description")->text(), c.description);
    EXPECT_EQ(find(dialog, "sync-password-repeat") != nullptr, c.new_password) << c.title.toStdString();
    EXPECT_EQ(find(dialog, "sync-generate-password") != nullptr, c.new_password);
    EXPECT_EQ(find(dialog, "sync-cannot-recover") != nullptr, c.new_password);
    auto* password = find<shared::TextInput>(dialog, "sync-password");
    EXPECT_EQ(QApplication::focusWidget(), password);
    EXPECT_FALSE(password->accessibleName().isEmpty());
    // The accessible name must stay the label: if it followed the text, a screen reader would
    // speak a masked password.
    password->setText("typed secret text");
    EXPECT_NE(password->accessibleName(), "typed secret text");
    click(dialog, "close");
  }
}

// Every sync dialog that raises notices: one of one line and one of two lines, raised for the
// window as the dialogs raise theirs, come and go, again and again, without moving, squeezing
// or covering any of its inputs, buttons and labels, also over a short window at the screen's
// bottom edge.
TEST_F(DialogsTest, NoticesMoveSqueezeAndCoverNothingInAnySyncDialog) {
  const struct {
    const char* name;
    std::function<shared::Dialog*()> open;
  } cases[] = {
      {"set up sync",
       [&] { return open_sync_password_dialog(service, password_mode::Create{folder()}, std::nullopt, &window); }},
      {"join sync",
       [&] {
         return open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt,
                                          &window);
       }},
      {"new password",
       [&] {
         return open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::NewPassword},
                                          std::nullopt, &window);
       }},
      {"rejoin sync",
       [&] {
         return open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Reset}, std::nullopt,
                                          &window);
       }},
      {"change password",
       [&] { return open_sync_password_dialog(service, password_mode::Change{}, std::nullopt, &window); }},
      {"connect WebDAV", [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); }},
      {"connect S3", [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); }},
      {"sign in to WebDAV",
       [&] {
         return open_remote_dialog(service, remote_mode::Login{loc::WebDav{"https://dav.example.com/k", "me"}},
                                   &window);
       }},
      {"change the S3 access key",
       [&] {
         return open_remote_dialog(
             service, remote_mode::Login{loc::S3{"https://s3.example.com", "", "bucket", "Korvane", false, "AKID"}},
             &window);
       }},
      {"join with a code", [&] { return open_join_code_dialog(service, &window); }},
      {"turn off", [&] { return open_turn_off_dialog(service, &window); }},
  };
  // The usual height comes first: make_short changes the window, and nothing in this test makes it
  // tall again.
  for (const bool short_window : {false, true}) {
    if (short_window) shared::testing::make_short(&window);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (short_window ? ", short window" : ""));
      shared::Dialog* dialog = c.open();
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      // Compared as a list, so that a failure prints the faults found instead of a bare false.
      EXPECT_EQ(shared::testing::notice_faults(&window, dialog), std::vector<std::string>{});
      // The pointer turns null if the dialog is deleted, so the wait can still look at it after
      // the close. The next case then opens over a window without this dialog.
      QPointer<shared::Dialog> alive(dialog);
      click(dialog, "close");
      ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
    }
  }
}

// Test connection is drawn first in the footer, before Cancel and the commit button: the keys
// reach it first too.
TEST_F(DialogsTest, TabWalksTheRemoteDialogsFooterAsDrawn) {
  const struct {
    const char* name;
    RemoteMode mode;
  } cases[] = {
      {"connect WebDAV", remote_mode::SetUp{false}},
      {"connect S3", remote_mode::SetUp{true}},
      {"sign in to WebDAV", remote_mode::Login{loc::WebDav{"https://dav.example.com/k", "me"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shared::Dialog* dialog = open_remote_dialog(service, c.mode, &window);
    ASSERT_NE(dialog, nullptr);
    // Active, not merely exposed: the walk follows the keyboard focus, which needs an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const auto walk = shared::testing::walk_footer(dialog);
    EXPECT_EQ(walk.drawn, (std::vector<std::string>{"remote-test", "close", "remote-commit"}));
    // Both walks are held against the order drawn, so a button moved in the layout without its
    // place in the tab order, or the other way round, fails here.
    EXPECT_EQ(walk.tab, walk.drawn);
    EXPECT_EQ(walk.back, walk.drawn);
    QPointer<shared::Dialog> alive(dialog);
    click(dialog, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  }
}

// While a dialog works, its line that says so comes and goes in a room the dialog kept for it:
// no input, label or button of the form moves or shrinks under the user's pointer, and the
// line is drawn whole inside the dialog.
TEST_F(DialogsTest, TheWorkingLineMovesAndSqueezesNothing) {
  const struct {
    const char* name;
    std::function<SyncDialog*()> open;
    std::function<void(SyncDialog*)> fill;
    const char* commit;
    const char* line;
  } cases[] = {
      {"join sync",
       [&] {
         return open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt,
                                          &window);
       },
       [](SyncDialog* d) { type(d, "sync-password", "right password"); }, "sync-commit", "sync-working"},
      {"set up sync",
       [&] { return open_sync_password_dialog(service, password_mode::Create{folder()}, std::nullopt, &window); },
       [](SyncDialog* d) {
         type(d, "sync-password", "a long enough password");
         type(d, "sync-password-repeat", "a long enough password");
       },
       "sync-commit", "sync-working"},
      {"connect WebDAV", [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); },
       [](SyncDialog* d) {
         type(d, "webdav-url", "https://dav.example.com/k");
         type(d, "webdav-username", "me");
         type(d, "webdav-password", "pw");
       },
       "remote-commit", "remote-working"},
      {"connect S3", [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); },
       [](SyncDialog* d) {
         type(d, "s3-endpoint", "https://s3.example.com");
         type(d, "s3-bucket", "bucket");
         type(d, "s3-access-key", "AKID");
         type(d, "s3-secret-key", "secret key");
       },
       "remote-commit", "remote-working"},
      {"join with a code", [&] { return open_join_code_dialog(service, &window); },
       [&](SyncDialog* d) {
         find<shared::TextArea>(d, "sync-code")->setPlainText(QString::fromStdString(outer_form_code()));
         type(d, "sync-code-password", QString::fromStdString(worker->code_password));
       },
       "sync-code-commit", "sync-working"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A service of its own: a hold let go before its step came leaves the step's way open.
    worker = std::make_shared<FakeWorker>();
    worker->remote_root = dir.path().string();
    worker->code_location = folder();
    // The case that joins with a code types code_password, so that has to be the password the
    // worker takes. A case that types another one may end in a failure, which the wait after
    // release() accepts.
    worker->right_password = worker->code_password;
    service = SyncService::create(hosts, worker->sync_worker(), threads.ui_runtime());
    service->set_sync_context(new_sync_context("Korvane/test", {"box", "linux", "1.0"}));
    SyncDialog* dialog = c.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    c.fill(dialog);
    // A few turns of the loop let the layout take in the typed texts, so the snapshot shows the
    // form at rest.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const auto before = shared::testing::drawn_controls(dialog);
    // Held before the click, so that no answer can come before the form has been compared in its
    // working state.
    worker->hold();
    click(dialog, c.commit);
    QPointer<SyncDialog> alive(dialog);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    // Without this the comparison could pass for the wrong reason: a form that was refused, or
    // already answered, has no working line to make room for.
    ASSERT_TRUE(alive && dialog->working());
    EXPECT_EQ(shared::testing::moved_or_covered(dialog, before), std::vector<std::string>{});
    auto* line = find<QLabel>(dialog, c.line);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible());
    // The line's own position counts from its parent, so its rectangle is mapped to the dialog's
    // coordinates before the two are compared.
    EXPECT_TRUE(dialog->rect().contains(QRect(line->mapTo(dialog, QPoint()), line->size())));
    EXPECT_GE(line->height(), line->fontMetrics().height()) << "the line is drawn whole";
    worker->release();
    // Either end will do: a success closes the dialog, a failure leaves it open but no longer
    // working.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->working(); }));
    // What is still open differs by case: a dialog whose operation failed, or the password dialog
    // that a connected location leads to. They are closed before the next case puts another
    // service in place.
    for (auto* d : window.findChildren<SyncDialog*>())
      if (d->isVisible()) click(d, "close");
    finish_rounds();
  }
}

// The window's sync warning that a new password is wanted says what the dialog that asks for
// it says: it is not drawn over that dialog, whether it showed before the dialog opened or
// came while it was up, and it is still there when the dialog closes.
TEST_F(DialogsTest, AWarningThatTheDialogRepeatsStaysInTheWindow) {
  // Raised as the window's own warning, under the id by which the end of the loop takes it down
  // again.
  const auto warn = [&] {
    shared::push_notification(
        &window, {shared::NotificationKind::Warning, i18n::localize("workspace.sync.title"),
                  i18n::localize("workspace.sync.needs_password"), "sync-attention", std::chrono::milliseconds(0)});
  };
  const auto drawn_in = [&]() -> QWidget* {
    // When this is called the warning is the sole toast, so the first one found gives the answer.
    for (auto* t : shared::testing::toasts(shared::notification_area(&window))) return t->window();
    return nullptr;
  };
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "shown before the dialog" : "raised while it is up");
    if (before) warn();
    auto* dialog = open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::NewPassword},
                                             std::nullopt, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (!before) warn();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    // window() is the top-level widget the toast is drawn in. The main window here means that the
    // warning does not lie over the dialog.
    EXPECT_EQ(drawn_in(), &window);
    // A notice of the form is still drawn over the dialog.
    click(dialog, "sync-commit");
    // The empty password is refused within the click, so nothing is waited for. Two toasts now
    // share one area: the warning in the window and the newer refusal in the dialog.
    const auto toasts = shared::testing::toasts(shared::notification_area(&window));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts.back()->window(), dialog);
    QPointer<PasswordDialog> alive(dialog);
    click(dialog, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
    // Closing the dialog takes the form's refusal with it and leaves the warning standing.
    EXPECT_EQ(notices(), std::vector<QString>{i18n::localize("workspace.sync.needs_password")});
    // Taken down by its id, or the second pass would start with the warning already showing and
    // would not test one raised later.
    shared::dismiss_notification(&window, "sync-attention");
  }
}

TEST_F(DialogsTest, ThePasswordChecksComeBeforeTheService) {
  const QString too_short = i18n::localize("sync.dialog.too_short", {{"count", "12"}});
  const QString mismatch = i18n::localize("sync.dialog.mismatch");
  const QString missing = i18n::localize("sync.dialog.password_missing");
  // The limit counts characters, not bytes: "elevenchars" has 11 and is refused, "twelve chars"
  // has 12 and passes. The Japanese texts have 13 and 11 characters in 39 and 33 bytes, and the
  // second is refused. An empty new password is too short, while an empty one to join is missing.
  // "short" with "other" fails on its length before the repeat is looked at, and a single "x" may
  // join an existing sync.
  const struct {
    PasswordMode mode;
    QString password, repeat;
    QString notice;  // empty: handed to the service
  } cases[] = {
      {password_mode::Create{folder()}, "elevenchars", "elevenchars", too_short},
      {password_mode::Create{folder()}, "", "", too_short},
      {password_mode::Create{folder()}, "twelve chars", "twelve chars", ""},
      {password_mode::Create{folder()}, QString::fromUtf8("パスワードはとても長いです"),
       QString::fromUtf8("パスワードはとても長いです"), ""},
      {password_mode::Create{folder()}, QString::fromUtf8("パスワードはとても長い"),
       QString::fromUtf8("パスワードはとても長い"), too_short},
      {password_mode::Create{folder()}, "twelve chars", "twelve chars ", mismatch},
      {password_mode::Change{}, "short", "other", too_short},
      {password_mode::Unlock{folder(), UnlockReason::Join}, "", "", missing},
      {password_mode::Unlock{folder(), UnlockReason::Join}, "x", "", ""},
  };
  // The one-character case has to succeed, so the worker is told that "x" is the right password.
  worker->right_password = "x";
  for (const auto& c : cases) {
    finish_rounds();
    // The worker's list grows over the cases, so each case is judged by the difference.
    const std::size_t before = passwords_seen();
    auto* dialog = open_sync_password_dialog(service, c.mode, std::nullopt, &window);
    QPointer<PasswordDialog> alive(dialog);
    type(dialog, "sync-password", c.password);
    if (find(dialog, "sync-password-repeat")) type(dialog, "sync-password-repeat", c.repeat);
    // Several cases in a row expect the same text: an old notice left standing would pass for the
    // new one.
    shared::testing::dismiss_all_notifications(&window);
    click(dialog, "sync-commit");
    if (c.notice.isEmpty()) {
      // The password reaches the worker before the answer closes the dialog, so the two are waited
      // for one after the other.
      ASSERT_TRUE(QTest::qWaitFor([&] { return passwords_seen() == before + 1; })) << c.password.toStdString();
      ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); })) << "closed on success";
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return last_notice() == c.notice; }, 5000))
          << c.password.toStdString() << ": " << last_notice().toStdString();
      EXPECT_EQ(passwords_seen(), before);
      // A refusal leaves the typed text in its field, so that the user can correct it instead of
      // starting again.
      EXPECT_EQ(find<shared::TextInput>(dialog, "sync-password")->text(), c.password);
      click(dialog, "close");
    }
  }
  // The expected text and the shown one come from the same kind of call, so both would lack the
  // number alike. This line sees that the count really is filled in.
  EXPECT_TRUE(too_short.contains("12"));
}

// A refused form marks the field its notice is about with the danger border, in either theme,
// in every sync dialog that checks its fields: only that field is marked.
TEST_F(DialogsTest, TheFieldARefusalIsAboutIsMarked) {
  // Within WebDAV and within S3, each row puts right what the row before was refused for, so the
  // check gets one field further: address, username, password, and bucket, access key, secret key.
  // A wrong order of the checks would mark another field than the one named.
  const struct {
    const char* what;
    std::function<shared::Dialog*()> open;
    std::vector<std::pair<const char*, QString>> typed;
    const char* commit;
    const char* marked;
  } cases[] = {
      {"WebDAV without an address",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); },
       {},
       "remote-commit",
       "webdav-url"},
      {"WebDAV without a username",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); },
       {{"webdav-url", "https://dav.example.com/k"}},
       "remote-commit",
       "webdav-username"},
      {"WebDAV without a password",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); },
       {{"webdav-url", "https://dav.example.com/k"}, {"webdav-username", "me"}},
       "remote-commit",
       "webdav-password"},
      {"S3 with a bad bucket",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); },
       {{"s3-endpoint", "https://s3.example.com"}, {"s3-bucket", "a/b"}},
       "remote-commit",
       "s3-bucket"},
      {"S3 without an access key",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); },
       {{"s3-endpoint", "https://s3.example.com"}, {"s3-bucket", "bucket"}},
       "remote-commit",
       "s3-access-key"},
      {"S3 without a secret key",
       [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); },
       {{"s3-endpoint", "https://s3.example.com"}, {"s3-bucket", "bucket"}, {"s3-access-key", "AKID"}},
       "remote-commit",
       "s3-secret-key"},
      {"a short new password",
       [&] { return open_sync_password_dialog(service, password_mode::Create{folder()}, std::nullopt, &window); },
       {{"sync-password", "short"}, {"sync-password-repeat", "short"}},
       "sync-commit",
       "sync-password"},
      {"a repeat that differs",
       [&] { return open_sync_password_dialog(service, password_mode::Change{}, std::nullopt, &window); },
       {{"sync-password", "twelve chars"}, {"sync-password-repeat", "twelve chars "}},
       "sync-commit",
       "sync-password-repeat"},
      {"an empty password to join",
       [&] {
         return open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt,
                                          &window);
       },
       {},
       "sync-commit",
       "sync-password"},
      {"a code without its password",
       [&] { return open_join_code_dialog(service, &window); },
       {},
       "sync-code-commit",
       "sync-code-password"},
  };
  shared::testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    const auto marked = shared::testing::marked_refused;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      shared::testing::dismiss_all_notifications(&window);
      shared::Dialog* dialog = c.open();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      // type() looks for a TextInput, and the code's field is a TextArea. The code has to be of
      // the right form, or the refusal would be about the code and not about its missing password.
      if (std::string_view(c.commit) == "sync-code-commit")
        find<shared::TextArea>(dialog, "sync-code")->setPlainText(QString::fromStdString(outer_form_code()));
      for (const auto& [id, text] : c.typed) type(dialog, id, text);
      auto* refused = find<shared::TextInput>(dialog, c.marked);
      ASSERT_NE(refused, nullptr);
      // Rules out a field that looks marked from the start, which would make the check after the
      // click worthless.
      ASSERT_FALSE(marked(refused)) << "not marked before the refusal";
      click(dialog, c.commit);
      // Checked without a wait: the refusal is raised within the click, before anything goes to
      // the service.
      ASSERT_FALSE(last_notice().isEmpty());
      EXPECT_TRUE(marked(refused));
      for (auto* input : dialog->findChildren<shared::TextInput*>()) {
        // An input hidden in the dialog draws no border to look at, so it is left out.
        if (input != refused && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << input->objectName().toStdString() << " is marked too";
        }
      }
      click(dialog, "close");
    }
  }
  // Ten refused forms in two themes, and none of their passwords came to the worker.
  EXPECT_EQ(passwords_seen(), 0u);
}

// The S3 endpoint's refusal names an example address too long for a line: read over the
// dialog in either language and at a large interface font, it shows every character.
TEST_F(DialogsTest, TheEndpointRefusalIsReadWhole) {
  window.resize(1280, 720);
  shared::testing::ThemeForATest theme;
  theme.use(false, 18.0f);
  for (const char* locale : {"ja", "en"}) {
    SCOPED_TRACE(locale);
    // Set before the dialog is built, so that its labels and the refusal both come out in this
    // language.
    i18n::set_locale(locale);
    shared::testing::dismiss_all_notifications(&window);
    auto* dialog = open_remote_dialog(service, remote_mode::SetUp{true}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The address lacks its scheme, so the endpoint is refused. That check comes first, and the
    // empty bucket and keys are not reached.
    type(dialog, "s3-endpoint", "s3.example.com");
    click(dialog, "remote-commit");
    // Makes sure that the long refusal is the one on show: with a shorter notice, finding no cut
    // text would prove nothing.
    ASSERT_EQ(last_notice(), i18n::localize("sync.s3.endpoint_invalid"));
    EXPECT_EQ(shared::testing::cut_notice_texts(&window), std::vector<std::string>{});
    click(dialog, "close");
  }
  i18n::set_locale("en");
}

TEST_F(DialogsTest, ADoubleCommitStartsOneOperation) {
  // Without the hold the first commit could be done before the later presses, which would then
  // meet a closed dialog instead of a working one.
  worker->hold();
  auto* dialog =
      open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt, &window);
  type(dialog, "sync-password", "right password");
  click(dialog, "sync-commit");
  click(dialog, "sync-commit");
  // Return in the field is another way to confirm. Like the second click it comes while the dialog
  // works, when the confirm handler starts nothing and does not close the dialog.
  QTest::keyClick(find(dialog, "sync-password"), Qt::Key_Return);
  EXPECT_TRUE(dialog->working());
  EXPECT_TRUE(find(dialog, "sync-working")->isVisible());
  EXPECT_FALSE(find(dialog, "sync-password")->isEnabled());
  QPointer<PasswordDialog> alive(dialog);
  worker->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  // Three presses gave the worker one password, and the operation's success made the folder the
  // current location.
  EXPECT_EQ(passwords_seen(), 1u);
  EXPECT_EQ(service->sync_status().location, std::optional<SyncLocation>(folder()));
}

TEST_F(DialogsTest, AFailureStaysOpenAndALateAnswerIsDropped) {
  auto* dialog =
      open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt, &window);
  type(dialog, "sync-password", "not it");
  click(dialog, "sync-commit");
  // This failure comes from the worker on a later turn, unlike a refusal by the form's own checks,
  // so it has to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(last_notice(), "That’s not the sync password.");
  EXPECT_TRUE(dialog->isVisible());
  // The working state ends just before the failure's notice is raised, so with the notice there no
  // further wait is needed.
  EXPECT_FALSE(dialog->working());
  EXPECT_EQ(find<shared::TextInput>(dialog, "sync-password")->text(), "not it");

  // Closed while it works: the operation goes on, and its failure shows nowhere.
  worker->hold();
  click(dialog, "sync-commit");
  ASSERT_TRUE(dialog->working());
  click(dialog, "close");
  EXPECT_TRUE(notices().empty()) << "closing takes the notice away";
  worker->release();
  // The first try counted one. A second password at the worker shows that closing the dialog did
  // not call the operation off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return passwords_seen() == 2; }));
  QTest::qWait(50);  // a while in which the late answer's notice, were it shown, would come
  EXPECT_TRUE(notices().empty());
}

TEST_F(DialogsTest, AFailureGivesTheFocusBackToTheFieldTypedIn) {
  auto* dialog =
      open_sync_password_dialog(service, password_mode::Unlock{folder(), UnlockReason::Join}, std::nullopt, &window);
  // The focus can be read and typed into only once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  auto* field = find<shared::TextInput>(dialog, "sync-password");
  ASSERT_EQ(QApplication::focusWidget(), field);
  QTest::keyClicks(QApplication::focusWidget(), "not it");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().empty(); }));
  EXPECT_FALSE(dialog->working());
  // The field was disabled while the dialog worked and lost the focus. set_working(false) gave it
  // back, as the field still exists and is enabled again.
  EXPECT_EQ(QApplication::focusWidget(), field) << "the user types the password again at once";
}

TEST_F(DialogsTest, AGeneratedPasswordFillsBothFieldsShownAndPasses) {
  auto* dialog = open_sync_password_dialog(service, password_mode::Create{folder()}, std::nullopt, &window);
  click(dialog, "sync-generate-password");
  auto* password = find<shared::TextInput>(dialog, "sync-password");
  auto* repeat = find<shared::TextInput>(dialog, "sync-password-repeat");
  EXPECT_EQ(password->text(), repeat->text());
  // Shown unmasked: the user has not seen this password before and must be able to read it to keep
  // it.
  EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
  const QString text = password->text();
  // Four groups of 5 characters with 3 dashes between them make 20 + 3 = 23, well over the 12 that
  // a new password needs.
  ASSERT_EQ(text.size(), 23);
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The dashes stand at 5, 11 and 17, where i % 6 is 5. The other places draw on 31 characters,
    // without i, l, o, 0 and 1, which are easily misread.
    if (i % 6 == 5)
      EXPECT_EQ(text[i], '-');
    else
      EXPECT_TRUE(QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789").contains(text[i])) << text.toStdString();
  }
  QPointer<PasswordDialog> alive(dialog);
  click(dialog, "sync-commit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  // The dashes are part of the password: the worker gets the text just as it is shown.
  EXPECT_EQ(worker->passwords.back(), text.toStdString());
}

// A generated password answers the refusal of what was typed before it, as typing would: its
// notice goes and the refused field is no longer drawn marked, in either mode that generates.
TEST_F(DialogsTest, AGeneratedPasswordAnswersTheRefusalBeforeIt) {
  // In the last row both texts have 12 characters, so the length passes and the repeat is what
  // gets refused. The marked field is thus the repeat in two rows, and the password itself in the
  // row that is too short.
  const struct {
    const char* what;
    PasswordMode mode;
    QString password, repeat;
    const char* marked;
  } cases[] = {
      {"set up, a repeat that differs", password_mode::Create{folder()}, "twelve chars", "twelve chars ",
       "sync-password-repeat"},
      {"set up, too short", password_mode::Create{folder()}, "short", "short", "sync-password"},
      {"change, a repeat that differs", password_mode::Change{}, "twelve chars", "other chars!",
       "sync-password-repeat"},
  };
  shared::testing::ThemeForATest theme;
  theme.use(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shared::testing::dismiss_all_notifications(&window);
    auto* dialog = open_sync_password_dialog(service, c.mode, std::nullopt, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    type(dialog, "sync-password", c.password);
    type(dialog, "sync-password-repeat", c.repeat);
    click(dialog, "sync-commit");
    auto* refused = find<shared::TextInput>(dialog, c.marked);
    // One notice has to be on show first, or its absence after the generator would mean nothing.
    ASSERT_EQ(shared::testing::readable_notices(&window).size(), 1u);
    ASSERT_TRUE(shared::testing::marked_refused(refused));
    click(dialog, "sync-generate-password");
    // The notice may go on a later turn of the loop, so it gets a moment before it is looked for.
    QTest::qWait(20);
    EXPECT_EQ(shared::testing::readable_notices(&window), std::vector<QString>{});
    EXPECT_FALSE(shared::testing::marked_refused(refused)) << "still drawn as refused";
    QPointer<PasswordDialog> alive(dialog);
    click(dialog, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  }
  // Generating fills in the fields and starts nothing, and the refused commits stopped at the
  // form, so no password came to the worker.
  EXPECT_EQ(passwords_seen(), 0u);
}

TEST_F(DialogsTest, TurningOffPassesTheBoxAndCannotBeChangedWhileWorking) {
  for (const bool tick : {false, true}) {
    // Each pass has to start from a location in use: the pass before turned sync off and cleared
    // it.
    service->update_sync_location(folder());
    finish_rounds();
    (void)secrets->store(keychain::SecretId::sync_keyring(), base::SecretString("ring"));
    // Read after the rounds that the new location asked for were ended, so that the difference
    // found later belongs to the turning off.
    const int opens = worker->opens;
    worker->hold();
    auto* dialog = open_turn_off_dialog(service, &window);
    EXPECT_EQ(dialog->windowTitle(), "Turn off sync?");
    auto* box = find<shared::Checkbox>(dialog, "sync-delete-own-file");
    if (tick) QTest::mouseClick(box, Qt::LeftButton);
    click(dialog, "sync-turn-off");
    // The choice was handed over with the press. A tick changed now would no longer count, so the
    // box must not take one.
    EXPECT_FALSE(box->isEnabled());
    QPointer<TurnOffDialog> alive(dialog);
    worker->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
    // With the tick the store at the location is opened once, as this device's file there is to be
    // deleted; without it no store is opened.
    EXPECT_EQ(worker->opens, opens + (tick ? 1 : 0));
    // This holds with and without the tick: the location is cleared, and the keyring stored before
    // the dialog opened is gone from the credential store.
    EXPECT_FALSE(service->sync_status().location);
    EXPECT_FALSE(secrets->get(keychain::SecretId::sync_keyring()).value());
  }
}

TEST_F(DialogsTest, TheJoinDialogChecksTheCodeThenThePassword) {
  // The code is judged before the password. White space alone counts as no code; "not a code"
  // comes with an empty password and still gets the refusal about the code. "korvane-sync:AAAA"
  // starts rightly, but AAAA stands for just 3 bytes, fewer than the form needs.
  const struct {
    QString code, password, notice;
  } cases[] = {
      {" \n\t ", "pw", "Paste the setup code."},
      {"not a code", "", i18n::localize("sync.error.bad_setup_code")},
      {"korvane-sync:AAAA", "pw", i18n::localize("sync.error.bad_setup_code")},
  };
  auto* dialog = open_join_code_dialog(service, &window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(QApplication::focusWidget(), find(dialog, "sync-code"));
  // One dialog takes all the rows, so each refusal has to leave it ready for the next commit.
  for (const auto& c : cases) {
    find<shared::TextArea>(dialog, "sync-code")->setPlainText(c.code);
    type(dialog, "sync-code-password", c.password);
    click(dialog, "sync-code-commit");
    EXPECT_EQ(last_notice(), c.notice) << c.code.toStdString();
    EXPECT_FALSE(dialog->working());
  }
  EXPECT_EQ(passwords_seen(), 0u);
}

TEST_F(DialogsTest, TheSetupCodeShowsAsAQrSymbolThatReadsBackToTheCode) {
  std::string code = "korvane-sync:";
  // The start has 13 characters and 287 are added. As 7 and 38 have no common factor, steps of 7
  // visit all 38 characters before any repeats: a, h, o, v, 2, 9, e and so on. The text is the
  // same in each run, yet varied.
  for (int i = 0; code.size() < 300; ++i) code += "abcdefghijklmnopqrstuvwxyz0123456789-_"[i * 7 % 38];
  {
    // The worker reads its setup code off this thread, so it is changed under the lock.
    std::lock_guard lock(worker->mutex_);
    worker->setup_code = code;
  }
  // A code carries the location's login, which a WebDAV location has. With a folder the dialog
  // would show a failure instead of a symbol.
  service->update_sync_location(loc::WebDav{"https://dav.example.com/k", "me"});
  auto* dialog = open_setup_code_dialog(service, &window);
  // The answer comes on a later turn of the loop, so right after opening there is no code yet to
  // show or to copy.
  EXPECT_TRUE(find(dialog, "sync-code-making"));
  EXPECT_FALSE(find<QPushButton>(dialog, "sync-copy-code")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return find(dialog, "sync-setup-qr") != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // Gives the symbol a moment to be laid out and painted before the picture of it is taken.
  QTest::qWait(20);
  auto* canvas = find(dialog, "sync-setup-qr");
  const QString png = QString::fromStdString((dir.path() / "qr.png").string());
  ASSERT_TRUE(canvas->grab().save(png));
  QProcess reader;
  // The reader is a program of its own, zbarimg, which has to be on the PATH. With --raw it prints
  // the data without the symbol's type. If it cannot be started, waitForFinished() returns false
  // and the test fails there.
  reader.start("zbarimg", {"--quiet", "--raw", png});
  ASSERT_TRUE(reader.waitForFinished(20000));
  // trimmed() takes off the line break that the reader prints after the data.
  EXPECT_EQ(reader.readAllStandardOutput().trimmed().toStdString(), code);

  // The label may draw a code this long cut short, so the comparison is with its full text.
  EXPECT_EQ(find<shared::ElidedLabel>(dialog, "sync-setup-code")->full_text().toStdString(), code);
  auto* copy = find<QPushButton>(dialog, "sync-copy-code");
  ASSERT_TRUE(copy->isEnabled());
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), code);
  EXPECT_EQ(last_notice(), "Setup code copied");
  // Copying is not a confirm: the dialog stays, so the symbol can still be scanned or the code
  // copied again.
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DialogsTest, ASetupCodeForAFolderShowsWhyNot) {
  service->update_sync_location(folder());
  auto* dialog = open_setup_code_dialog(service, &window);
  EXPECT_TRUE(find(dialog, "sync-code-making")) << "shown first, also for a refusal";
  ASSERT_TRUE(QTest::qWaitFor([&] { return find(dialog, "sync-code-failed") != nullptr; }));
  // The label puts words of its own before the reason, so only its end is compared.
  EXPECT_TRUE(find<QLabel>(dialog, "sync-code-failed")->text().endsWith(i18n::localize("sync.error.no_login")));
  EXPECT_FALSE(find<QPushButton>(dialog, "sync-copy-code")->isEnabled());
}

TEST(LocationInput, TheFirstFailingCheckDecides) {
  const base::SecretString pw("pw");
  // The address is judged first, then the username. An address without a scheme, with ftp, or
  // without a host is refused. In the last row both texts lose the spaces around them, while the
  // scheme is accepted in capitals and kept as it was typed.
  const struct {
    std::string address, username;
    std::optional<LocationInputError> error;
  } dav[] = {
      {"dav.example.com/k", "me", LocationInputError::AddressInvalid},
      {"ftp://dav.example.com/k", "me", LocationInputError::AddressInvalid},
      {"https://", "me", LocationInputError::AddressInvalid},
      {"  HTTPS://dav.example.com/k ", "  ", LocationInputError::UsernameMissing},
      {"  HTTPS://dav.example.com/k ", " me ", std::nullopt},
  };
  for (const auto& c : dav) {
    auto made = make_webdav_location(c.address, c.username, pw);
    if (c.error) {
      EXPECT_EQ(made.error(), *c.error) << c.address;
    } else {
      ASSERT_TRUE(made) << c.address;
      EXPECT_EQ(made->location, SyncLocation(loc::WebDav{"HTTPS://dav.example.com/k", "me"}));
    }
  }
  // An empty password is missing, but a password is not trimmed: the two spaces in the next check
  // are a password and come out unchanged.
  EXPECT_EQ(make_webdav_location("https://h/", "me", base::SecretString()).error(),
            LocationInputError::PasswordMissing);
  EXPECT_EQ(make_webdav_location("https://h/", "me", base::SecretString("  "))->login.view(), "  ");

  // Endpoint, bucket, access key and secret key are judged in this order; the first row fails them
  // all and gets the endpoint's refusal. A bucket with a space, slash or backslash is refused.
  // Unlike the WebDAV password, a secret key of two spaces counts as missing. The prefix loses its
  // outer slashes and keeps the inner one: "//one/two//" becomes "one/two", and "///" becomes
  // empty.
  const struct {
    std::string endpoint, bucket, prefix, access;
    std::string secret;
    std::optional<LocationInputError> error;
    std::string kept_prefix;
  } s3[] = {
      {"nope", "", "", "", "", LocationInputError::EndpointInvalid, ""},
      {"https://s3.example.com", "a b", "", "AK", "SK", LocationInputError::BucketInvalid, ""},
      {"https://s3.example.com", "a/b", "", "AK", "SK", LocationInputError::BucketInvalid, ""},
      {"https://s3.example.com", "a\\b", "", "AK", "SK", LocationInputError::BucketInvalid, ""},
      {"https://s3.example.com", "b", "", " ", "SK", LocationInputError::AccessKeyMissing, ""},
      {"https://s3.example.com", "b", "", "AK", "  ", LocationInputError::SecretKeyMissing, ""},
      {"https://s3.example.com", "b", "//one/two//", "AK", "SK", std::nullopt, "one/two"},
      {"https://s3.example.com", "b", "///", "AK", "SK", std::nullopt, ""},
  };
  for (const auto& c : s3) {
    auto made = make_s3_location(c.endpoint, "", c.bucket, c.prefix, c.access, base::SecretString(c.secret), true);
    if (c.error) {
      EXPECT_EQ(made.error(), *c.error) << c.bucket;
    } else {
      ASSERT_TRUE(made);
      EXPECT_EQ(std::get<loc::S3>(made->location).prefix, c.kept_prefix);
      // An empty region is no error: it passes the checks and stays empty in the location.
      EXPECT_EQ(std::get<loc::S3>(made->location).region, "");
    }
  }
}

TEST_F(DialogsTest, TheRemoteDialogSetsUpThroughThePasswordDialog) {
  // `vault` sets what is found at the location: with nothing there the password dialog sets up a
  // new sync, otherwise it joins the one that exists.
  const struct {
    bool vault;
    QString next_title;
  } cases[] = {{false, "Set up sync"}, {true, "Join sync"}};
  for (const auto& c : cases) {
    worker->vault = c.vault;
    auto* dialog = open_remote_dialog(service, remote_mode::SetUp{true}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), "Connect S3");
    EXPECT_EQ(QApplication::focusWidget(), find(dialog, "s3-endpoint"));
    // The prefix is the one text checked here that a fresh form brings along. The fields that the
    // commit needs are typed below, and the region is left empty.
    EXPECT_EQ(find<shared::TextInput>(dialog, "s3-prefix")->text(), "Korvane");
    EXPECT_FALSE(find<shared::Checkbox>(dialog, "s3-path-style")->isChecked());
    type(dialog, "s3-endpoint", "https://s3.example.com");
    type(dialog, "s3-bucket", "bucket");
    type(dialog, "s3-access-key", "AKID");
    type(dialog, "s3-secret-key", "secret key");
    QPointer<RemoteDialog> alive(dialog);
    click(dialog, "remote-commit");
    // Meets the dialog while it is at work, when a confirm is ignored, so the location is not
    // asked about twice.
    click(dialog, "remote-commit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
    PasswordDialog* next = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // The closed password dialog of the first pass can still be among the children, so the
      // visible one is taken.
      for (auto* d : window.findChildren<PasswordDialog*>())
        if (d->isVisible()) next = d;
      return next != nullptr;
    }));
    EXPECT_EQ(next->windowTitle(), c.next_title);
    {
      // Read before any sync password is typed: the login had to reach the worker already for the
      // question whether sync lives there.
      std::lock_guard lock(worker->mutex_);
      EXPECT_EQ(worker->logins.back(), "secret key") << "the typed login opened the store";
    }
    click(next, "close");
  }
}

TEST_F(DialogsTest, SigningInAnewKeepsThePlaceAndChecksTheTextsFirst) {
  const loc::WebDav here{"https://dav.example.com/k", "me"};
  service->update_sync_location(here);
  finish_rounds();
  // Sync lives at this address, which during a setup would lead on to the password dialog. A
  // sign-in has to end without it.
  worker->vault = true;
  auto* dialog = open_sync_login_dialog(service, &window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->windowTitle(), "Sign in to WebDAV");
  // The address is fixed and the username already filled in, so the focus starts at the password,
  // the text that is wanted.
  EXPECT_EQ(QApplication::focusWidget(), find(dialog, "webdav-password"));
  EXPECT_FALSE(find(dialog, "webdav-url")->isEnabled());
  EXPECT_EQ(find<shared::TextInput>(dialog, "webdav-username")->text(), "me");
  // The password field opens empty and is not filled from the stored login, so a commit at once is
  // refused.
  click(dialog, "remote-commit");
  EXPECT_EQ(last_notice(), "Enter the password.");
  type(dialog, "webdav-username", "you");
  type(dialog, "webdav-password", "new password");
  QPointer<RemoteDialog> alive(dialog);
  click(dialog, "remote-commit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  // The typed password replaces the stored login, and the location takes the new username while
  // its address stays as it was.
  EXPECT_EQ(secrets->get(keychain::SecretId::sync_login()).value()->view(), "new password");
  EXPECT_EQ(service->sync_status().location,
            std::optional<SyncLocation>(loc::WebDav{"https://dav.example.com/k", "you"}));
  EXPECT_TRUE(window.findChildren<PasswordDialog*>().empty()) << "a sign-in opens nothing after it";
  // A folder has no login, so there is nothing to sign in to: the function opens no dialog and
  // returns null.
  service->update_sync_location(folder());
  EXPECT_EQ(open_sync_login_dialog(service, &window), nullptr);
}

// While it runs, the busy button hands the focus on to the address, selecting its text: the
// focus comes back to the button once the test is done, so that typing on does not replace
// the address.
TEST_F(DialogsTest, ATestConnectionRunsOnceAndSaysHowItWent) {
  auto* dialog = open_remote_dialog(service, remote_mode::SetUp{false}, &window);
  // The test ends by asking which widget has the focus, so the window has to be active from the
  // start.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  type(dialog, "webdav-url", "https://dav.example.com/k");
  type(dialog, "webdav-username", "me");
  type(dialog, "webdav-password", "pw");
  worker->hold();
  // The first click makes the button busy and disables it, so the second has nothing to press; the
  // single probe counted at the end shows it.
  click(dialog, "remote-test");
  click(dialog, "remote-test");
  auto* test = dynamic_cast<shared::Button*>(find(dialog, "remote-test"));
  ASSERT_NE(test, nullptr);
  EXPECT_FALSE(test->isEnabled());
  EXPECT_TRUE(shared::testing::loading(*test)) << "the button turns its loader while the test runs";
  worker->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(last_notice(), "Connected. Sync can read and write there.");
  EXPECT_FALSE(shared::testing::loading(*test));
  EXPECT_TRUE(test->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), test);
  EXPECT_FALSE(find<shared::TextInput>(dialog, "webdav-url")->hasSelectedText());
  // Kept to the end of the test, since `probe` refers into the worker's list and does not copy
  // from it.
  std::lock_guard lock(worker->mutex_);
  ASSERT_EQ(worker->probes.size(), 1u);
  const std::string& probe = worker->probes[0];
  // Of the 26 characters, 6 are "probe-" and 4 are ".tmp", which leaves 16 between them.
  EXPECT_TRUE(probe.starts_with("probe-") && probe.ends_with(".tmp") && probe.size() == 26) << probe;
}

// Basic authentication over plain http to another machine: the user is asked before the
// login goes anywhere, once for that address; this machine is not asked about.
TEST_F(DialogsTest, APlainHttpLoginGoesToAnotherMachineOnlyAfterAYes) {
  const auto question = &DialogsTest::plain_http_question;
  auto* dialog = open_remote_dialog(service, remote_mode::SetUp{false}, &window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  type(dialog, "webdav-url", "http://dav.example.com/k");
  type(dialog, "webdav-username", "me");
  type(dialog, "webdav-password", "pw");
  click(dialog, "remote-test");
  ASSERT_TRUE(QTest::qWaitFor([&] { return question(dialog) != nullptr; }));
  QPointer<shared::Dialog> asked(question(dialog));
  click(asked.data(), "close");
  // Waits until the question is deleted, so that the next search cannot find the old one in place
  // of a new one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked; }));
  {
    std::lock_guard lock(worker->mutex_);
    EXPECT_TRUE(worker->probes.empty()) << "no means nothing is sent";
  }
  // After a no the form is as it was before the press: a test still marked as running would keep
  // the next press from starting one.
  EXPECT_FALSE(testing::test_running(*dialog));

  // The no was not remembered, so the same press raises the question again.
  click(dialog, "remote-test");
  ASSERT_TRUE(QTest::qWaitFor([&] { return question(dialog) != nullptr; }));
  click(question(dialog), "confirm");
  // The yes goes on with the test that was waiting for it: nothing more is pressed before the
  // result comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(last_notice(), "Connected. Sync can read and write there.");
  // Said yes to for this address: the commit does not ask again.
  QPointer<RemoteDialog> alive(dialog);
  click(dialog, "remote-commit");
  // Looked at right after the press, since a question would be raised at once, before any work
  // starts.
  EXPECT_EQ(question(dialog), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  {
    std::lock_guard lock(worker->mutex_);
    // Asking whether sync lives there writes no probe, so the count stays at the one from the
    // test.
    EXPECT_EQ(worker->probes.size(), 1u);
    ASSERT_FALSE(worker->logins.empty());
    EXPECT_EQ(worker->logins.back(), "pw");
  }
  // The connected location has led on to the sync password dialog, which is closed before another
  // form opens.
  for (auto* d : window.findChildren<PasswordDialog*>())
    if (d->isVisible()) click(d, "close");

  auto* here = open_remote_dialog(service, remote_mode::SetUp{false}, &window);
  type(here, "webdav-url", "http://127.0.0.1:8080/k");
  type(here, "webdav-username", "me");
  type(here, "webdav-password", "pw");
  click(here, "remote-test");
  EXPECT_EQ(question(here), nullptr) << "this machine's plain http crosses no network";
  EXPECT_TRUE(testing::test_running(*here));
}

// A setup code whose location sends its login over plain http to another machine: the
// question a typed address gets comes before anything is sent there.
TEST_F(DialogsTest, JoiningByCodeAsksBeforeTheLoginGoesInTheClear) {
  const std::string url = "http://nas.example.test/dav/";
  // Sets what the worker finds when it opens the code, as the text of the code holds nothing but
  // filling.
  worker->code_location = loc::WebDav{url, "me"};
  worker->right_password = worker->code_password;
  auto* dialog = open_join_code_dialog(service, &window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  find<shared::TextArea>(dialog, "sync-code")->setPlainText(QString::fromStdString(outer_form_code()));
  type(dialog, "sync-code-password", QString::fromStdString(worker->code_password));
  click(dialog, "sync-code-commit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain_http_question(dialog) != nullptr; }));
  QPointer<shared::Dialog> asked(plain_http_question(dialog));
  click(asked.data(), "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked; }));
  // A no gives the form back: no work goes on, no location is kept, and the same code can be
  // committed again.
  EXPECT_FALSE(dialog->working());
  EXPECT_FALSE(service->sync_status().location);
  {
    std::lock_guard lock(worker->mutex_);
    // The code had to be opened to learn the address that the question is about. That step does
    // not count here: `opens` stays at 0 until the store at the location is opened.
    EXPECT_EQ(worker->opens, 0) << "no means nothing is sent";
  }

  QPointer<JoinCodeDialog> alive(dialog);
  // The texts are still in the form, so one press is enough, and it asks again because the no left
  // no trace.
  click(dialog, "sync-code-commit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain_http_question(dialog) != nullptr; }));
  click(plain_http_question(dialog), "confirm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  EXPECT_EQ(service->sync_status().location, std::optional<SyncLocation>(worker->code_location));
  // The yes was recorded with the service, which now has nothing left to ask about for this
  // location.
  EXPECT_FALSE(service->unagreed_in_clear(worker->code_location));
  std::lock_guard lock(worker->mutex_);
  ASSERT_FALSE(worker->logins.empty());
  // This login was never typed: it came out of the code, and it opened the store after the yes.
  EXPECT_EQ(worker->logins.back(), "code-login");
}

TEST(QrSymbol, ModulesAreWholeDevicePixels) {
  // The numbers fit a margin of 4 empty modules on each side, so 33 modules need room for 41. 320
  // / 41 is 7.8, rounded down to 7. At scale 2, 640 / 41 is 15.6, so 15 device pixels, which are
  // 7.5 units. A side of 20 has less than one pixel for a module and gets the least there is, one
  // device pixel: 1, or 0.5 at scale 2.
  const struct {
    double side, scale;
    std::uint64_t modules;
    double module;
  } cases[] = {{320, 1, 33, 7}, {320, 2, 33, 7.5}, {20, 1, 33, 1}, {20, 2, 33, 0.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(qr_module_size(c.side, c.scale, c.modules), c.module);
  // The largest QR symbol holds 2953 bytes at level L, so 8000 letters give no symbol at all
  // rather than one with part of the code.
  EXPECT_FALSE(encode_setup_code_qr(std::string(8000, 'a'))) << "too long even at level L";
}

}  // namespace
}  // namespace korvane::sync_service

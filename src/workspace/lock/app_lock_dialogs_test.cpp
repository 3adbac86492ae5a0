// The password form's own checks and the three dialogs driven by keyboard, over a lock
// whose entry lives in memory.
#include "workspace/lock/app_lock_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <semaphore>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/testing/button_watch.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "ui/element_id.h"
#include "workspace/lock/app_lock_row.h"
#include "workspace/lock/password_form.h"
#include "workspace/lock/testing/password_form_watch.h"

namespace korvane::workspace {
namespace {

// Turns the event loop until the condition holds or 30 seconds have passed. The lock delivers its
// answers on the UI thread, so a plain blocking wait here would keep them from ever arriving. The
// condition is asked once more at the end, so a timeout comes back as false.
bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The "app-lock" entry in memory, counting the writes.
struct MemoryKeychain {
  // The entry and the counter sit behind shared pointers because the closures made by `access`
  // copy them: the test and the lock then see the same entry, and a background task can still use
  // it after this struct is gone.
  std::shared_ptr<std::optional<base::SecretString>> entry = std::make_shared<std::optional<base::SecretString>>();
  std::shared_ptr<int> writes = std::make_shared<int>(0);
  AppLockKeychain access() const {
    AppLockKeychain keychain;
    keychain.read = [entry = entry]() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> {
      return *entry;
    };
    keychain.write = [entry = entry,
                      writes = writes](const base::SecretString& record) -> std::expected<void, std::string> {
      // Counted on the background task that writes; the test reads the number only after the form
      // has stopped being busy.
      ++*writes;
      *entry = record;
      return {};
    };
    return keychain;
  }
};

// Hands back a lock whose record has been read. With an empty entry it is off and open; with a
// verifier in the entry it is on and still shut, so a test that needs dialogs has to unlock it
// first.
std::shared_ptr<AppLock> open_lock(const AppLockKeychain& keychain) {
  auto lock = AppLock::create(keychain);
  lock->begin_load();
  EXPECT_TRUE(process_until([&] { return !lock->state().loading; }));
  return lock;
}

shared::TextInput* field(QWidget* root, std::string_view id) {
  auto* input = ui::find_element<shared::TextInput>(root, id);
  EXPECT_TRUE(input) << id;
  return input;
}

// The reason shown in the error line.
QString error_line(QWidget* root) {
  auto* line = ui::find_element<QLabel>(root, "app-lock-error");
  // Visibility is asked relative to `root`, so this also works for a form that was never shown on
  // the screen. A line that is there but empty, merely keeping its room, counts as no error.
  if (line && line->isVisibleTo(root) && !line->text().isEmpty()) return line->text();
  return {};
}

// All cases share one lock and one keychain, so the write count at the end covers the whole table:
// six refusals and one request that goes through.
TEST(PasswordForm, ItsOwnChecksComeInOrderAndContactNothing) {
  i18n::set_locale("en");
  MemoryKeychain keychain;
  auto lock = open_lock(keychain.access());
  struct Case {
    PasswordFormMode mode;
    const char* current;
    const char* next;
    const char* repeat;
    const char* error;  // null: handed to the lock
  };
  // Length is counted in characters, not bytes: seven Chinese characters take 21 bytes in UTF-8
  // and are still too short, while eight pass. Spaces count and are not trimmed, so eight against
  // nine is a mismatch rather than a short password. The Change case with a short new password and
  // no current one gets the length message, which shows that the length is checked before the
  // current password is asked for.
  const Case cases[] = {
      {PasswordFormMode::Enable, "", "abcdefg", "abcdefg", "Use at least 8 characters for the password."},
      {PasswordFormMode::Enable, "", "密码密码密码密", "密码密码密码密", "Use at least 8 characters for the password."},
      {PasswordFormMode::Enable, "", "        ", "         ", "The passwords do not match."},
      {PasswordFormMode::Change, "", "short", "short", "Use at least 8 characters for the password."},
      {PasswordFormMode::Change, "", "abcdefgh", "abcdefgh", "Enter the app lock password."},
      {PasswordFormMode::Disable, "", "", "", "Enter the app lock password."},
      {PasswordFormMode::Enable, "", "密码密码密码密码", "密码密码密码密码", nullptr},
  };
  for (const auto& c : cases) {
    PasswordForm form(lock, c.mode);
    // The three fields exist in each mode, even where one is hidden, so the same lines can fill
    // them for any case.
    field(&form, "app-lock-password")->setText(QString::fromUtf8(c.current));
    field(&form, "app-lock-new-password")->setText(QString::fromUtf8(c.next));
    field(&form, "app-lock-repeat-password")->setText(QString::fromUtf8(c.repeat));
    form.submit();
    if (c.error) {
      // No event loop turns between `submit` and these checks: the form's own refusals have to be
      // there as soon as `submit` returns.
      EXPECT_EQ(testing::error(form), std::optional<std::string>(c.error)) << c.next;
      EXPECT_EQ(error_line(&form), QString::fromUtf8(c.error));
      EXPECT_FALSE(form.busy());
      EXPECT_EQ(field(&form, "app-lock-new-password")->text(), QString::fromUtf8(c.next)) << "kept as typed";
    } else {
      EXPECT_FALSE(testing::error(form));
      EXPECT_TRUE(form.busy()) << c.next;
      // This case reaches the lock, which hashes and writes in the background, so its end has to
      // be waited for. Emptied fields then mean that no password stays behind in the widgets.
      ASSERT_TRUE(process_until([&] { return !form.busy(); }));
      EXPECT_FALSE(testing::error(form));
      EXPECT_TRUE(field(&form, "app-lock-new-password")->text().isEmpty()) << "a success empties the fields";
    }
  }
  EXPECT_EQ(*keychain.writes, 1) << "only the request that passed the checks wrote";
}

// The steps build on each other through one lock: the password set by the first dialog is the
// current one in the second, and the one set there turns the lock off in the third. A step that is
// moved or dropped changes what the later ones have to type.
TEST(AppLockDialogs, TurnOnChangeAndTurnOffByKeyboard) {
  i18n::set_locale("en");
  MemoryKeychain keychain;
  auto lock = open_lock(keychain.access());
  QWidget window;
  window.resize(800, 600);
  window.show();

  // The dialog deletes itself when it closes, which sets the QPointer to null; the waits below use
  // that as the sign that it has closed.
  QPointer<AppLockDialog> enable = open_app_lock_dialog(lock, PasswordFormMode::Enable, &window);
  ASSERT_TRUE(enable);
  EXPECT_EQ(shared::testing::alive(enable).windowTitle(), "Enable app lock");
  EXPECT_FALSE(field(enable, "app-lock-password")->isVisibleTo(enable)) << "nothing to verify yet";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(enable));
  // With the current password hidden, the focus starts in the new password field, so the typing
  // below goes there and Tab leads on to the repeat field.
  EXPECT_EQ(QApplication::focusWidget(), field(enable, "app-lock-new-password"));
  QTest::keyClicks(QApplication::focusWidget(), "first secret");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "first secret");
  // A timer on the UI thread is the probe for blocking: it can fire only while the event loop
  // turns. If the password were hashed on this thread, the 5 ms ticks would stop for that time and
  // the count would stay near zero.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(shared::testing::alive(enable).form().busy());
  auto* commit = ui::find_element<shared::Button>(enable, "app-lock-commit");
  EXPECT_FALSE(commit->isEnabled());
  EXPECT_FALSE(shared::testing::alive(enable).footer()->cancel_button()->isEnabled());
  EXPECT_FALSE(ui::find_element<QWidget>(enable, "dialog-close")->isVisible());
  // Both ways out are tried while the request runs, as Escape and the window's close each end in
  // `reject`, which lets nothing through while the form is busy.
  QTest::keyClick(enable, Qt::Key_Escape);
  shared::testing::alive(enable).close();
  EXPECT_TRUE(shared::testing::alive(enable).isVisible()) << "nothing dismisses a running request";
  ASSERT_TRUE(process_until([&] { return enable.isNull(); })) << "a success closes the dialog";
  ticker.stop();
  EXPECT_GT(ticks, 2) << "the UI thread kept turning while the password was hashed";
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked);

  QPointer<AppLockDialog> change = open_app_lock_dialog(lock, PasswordFormMode::Change, &window);
  ASSERT_TRUE(change);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(change));
  EXPECT_EQ(QApplication::focusWidget(), field(change, "app-lock-password"));
  QTest::keyClicks(field(change, "app-lock-password"), "wrong guess");
  QTest::keyClicks(field(change, "app-lock-new-password"), "second secret");
  QTest::keyClicks(field(change, "app-lock-repeat-password"), "second secret");
  QTest::keyClick(field(change, "app-lock-repeat-password"), Qt::Key_Return);
  ASSERT_TRUE(process_until([&] { return !shared::testing::alive(change).form().busy(); }));
  EXPECT_EQ(error_line(change), "The app lock password is incorrect. Try again.");
  EXPECT_TRUE(shared::testing::alive(change).isVisible());
  // Only the field that was wrong is emptied and focused. The new password and its repeat stay, so
  // the retry below types nothing but the current password.
  EXPECT_TRUE(field(change, "app-lock-password")->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), field(change, "app-lock-password"));
  EXPECT_EQ(field(change, "app-lock-new-password")->text(), "second secret") << "the new password stays";
  EXPECT_TRUE(shared::testing::alive(change).footer()->cancel_button()->isEnabled());
  EXPECT_TRUE(ui::find_element<QWidget>(change, "dialog-close")->isVisible());
  QTest::keyClicks(field(change, "app-lock-password"), "first secret");
  // The retry goes through the commit button, where the earlier attempt used Return, so both ways
  // to submit are covered in this dialog.
  ui::find_element<shared::Button>(change, "app-lock-commit")->click();
  ASSERT_TRUE(process_until([&] { return change.isNull(); }));

  QPointer<AppLockDialog> off = open_app_lock_dialog(lock, PasswordFormMode::Disable, &window);
  ASSERT_TRUE(off);
  EXPECT_EQ(shared::testing::alive(off).windowTitle(), "Turn off app lock");
  EXPECT_FALSE(field(off, "app-lock-new-password")->isVisibleTo(off));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(off));
  QTest::keyClicks(QApplication::focusWidget(), "second secret");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(process_until([&] { return off.isNull(); }));
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_EQ(keychain.entry->value().view(), R"({"version":1,"state":"disabled"})") << "off is a record, kept";

  // A dialog that does not fit the lock's state opens and says so when submitted.
  QPointer<AppLockDialog> stale = open_app_lock_dialog(lock, PasswordFormMode::Disable, &window);
  ASSERT_TRUE(stale);
  // The lock is already off here, which Disable does not fit. Some password has to be typed all
  // the same, or the form's own check for an empty one would answer first with a different reason.
  field(stale, "app-lock-password")->setText("second secret");
  shared::testing::alive(stale).form().submit();
  ASSERT_TRUE(process_until([&] { return !shared::testing::alive(stale).form().busy(); }));
  EXPECT_EQ(error_line(stale), "App lock cannot be changed right now. Try again later.");
  QTest::keyClick(stale, Qt::Key_Escape);
  EXPECT_TRUE(process_until([&] { return stale.isNull(); })) << "Escape closes an idle dialog";
}

// The texts the dialog draws now, in its labels on show.
std::vector<QString> drawn_texts(QWidget* dialog) {
  // Hidden and empty labels are left out, so counting a text in this list tells how many times the
  // user sees it.
  std::vector<QString> texts;
  for (auto* label : dialog->findChildren<QLabel*>())
    if (label->isVisibleTo(dialog) && !label->text().isEmpty()) texts.push_back(label->text());
  return texts;
}

// Relative to the dialog, so a window manager that moves the dialog does not disturb the
// comparison; the dialog's height is compared separately.
QPoint place_of(QWidget* widget, QWidget* dialog) {
  return widget->mapTo(dialog, QPoint(0, 0));
}

// A refusal in any of the three dialogs marks the field it is about, which takes the focus,
// says its reason once in the error line while the help line's warning that the password
// cannot be recovered stays in sight, and moves neither Cancel nor the commit button; typing there takes the mark away. The room
// kept for the reasons is no taller than the longest of them the dialog gives needs, in
// English as in Japanese, whose lines are longer.
TEST(AppLockDialogs, ARefusalMarksItsFieldAndMovesNoButton) {
  // Enable needs a lock that is off, Change and Disable one that is on, hence two locks. A refusal
  // changes neither, so the same pair serves all 21 runs: seven cases, each in light English, dark
  // English and light Japanese.
  MemoryKeychain off_keychain;
  auto off = open_lock(off_keychain.access());
  MemoryKeychain on_keychain;
  auto verifier = make_app_lock_verifier(base::SecretString("open sesame"));
  ASSERT_TRUE(verifier);
  AppLockRecord record;
  record.verifier = *verifier;
  *on_keychain.entry = write_app_lock_record(record);
  auto on = open_lock(on_keychain.access());
  // A lock read from a record with a verifier starts shut, and open_app_lock_dialog returns null
  // while it is shut, so it is opened before the cases run.
  on->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !on->state().locked; }));
  struct Case {
    const char* what;
    PasswordFormMode mode;
    const char *current, *next, *repeat;
    const char* refused;  // the field marked
    const char* reason;
    bool longest;  // the longest reason of its dialog, which fills the room kept
  };
  // Exactly one case per mode is marked as the longest. For Change that is the wrong password, not
  // the short one, although the short one is the longest in Enable: the room kept depends on the
  // reasons that each dialog can give.
  const Case cases[] = {
      {"too short", PasswordFormMode::Enable, "", "short", "short", "app-lock-new-password", "app_lock.too_short",
       true},
      {"mismatch", PasswordFormMode::Enable, "", "abcdefgh", "abcdefgi", "app-lock-repeat-password",
       "app_lock.mismatch", false},
      {"change, too short", PasswordFormMode::Change, "", "short", "short", "app-lock-new-password",
       "app_lock.too_short", false},
      {"change, nothing typed", PasswordFormMode::Change, "", "abcdefgh", "abcdefgh", "app-lock-password",
       "app_lock.enter_password", false},
      {"change, wrong password", PasswordFormMode::Change, "a guess", "abcdefgh", "abcdefgh", "app-lock-password",
       "app_lock.wrong_password", true},
      {"turn off, nothing typed", PasswordFormMode::Disable, "", "", "", "app-lock-password", "app_lock.enter_password",
       false},
      {"turn off, wrong password", PasswordFormMode::Disable, "a guess", "", "", "app-lock-password",
       "app_lock.wrong_password", true},
  };
  QWidget window;
  ASSERT_TRUE(shared::testing::show_window(window));
  const auto marked = shared::testing::marked_refused;
  shared::testing::ThemeForATest theme;
  for (const auto& [locale, dark] : {std::pair{"en", false}, std::pair{"en", true}, std::pair{"ja", false}}) {
    i18n::set_locale(locale);
    theme.use(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + locale + (dark ? ", dark" : ", light"));
      const auto& lock = c.mode == PasswordFormMode::Enable ? off : on;
      QPointer<AppLockDialog> dialog = open_app_lock_dialog(lock, c.mode, &window);
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      auto* cancel = shared::testing::alive(dialog).footer()->cancel_button();
      auto* commit = ui::find_element<shared::Button>(dialog, "app-lock-commit");
      // Places and height are taken before anything is typed or refused, as the measure for the
      // checks after the refusal.
      const QPoint cancel_at = place_of(cancel, dialog);
      const QPoint commit_at = place_of(commit, dialog);
      const int height = dialog->height();
      field(dialog, "app-lock-password")->setText(QString::fromUtf8(c.current));
      field(dialog, "app-lock-new-password")->setText(QString::fromUtf8(c.next));
      field(dialog, "app-lock-repeat-password")->setText(QString::fromUtf8(c.repeat));
      auto* refused = field(dialog, c.refused);
      for (auto* input : dialog->findChildren<shared::TextInput*>()) {
        if (input->isVisibleTo(dialog)) {
          ASSERT_FALSE(marked(input)) << "not marked before the refusal";
        }
      }
      commit->click();
      // The form's own refusals are already over at this point and the wait ends at once; a wrong
      // password is checked in the background and does need it.
      ASSERT_TRUE(process_until([&] { return !shared::testing::alive(dialog).form().busy(); }));
      // Lets layout work that the refusal has queued take effect; places measured before that
      // could still be the old ones and hide a shift.
      QApplication::processEvents();
      const QString reason = i18n::localize(c.reason);
      const auto texts = drawn_texts(dialog);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), reason), 1) << "the reason is said once";
      // Turning the lock off sets no new password, so that dialog has no warning to show and the
      // count expected is 0.
      EXPECT_EQ(std::count(texts.begin(), texts.end(), i18n::localize("app_lock.password_help")),
                c.mode == PasswordFormMode::Disable ? 0 : 1)
          << "the warning that the password cannot be recovered stays beside the reason";
      EXPECT_EQ(error_line(dialog).toStdString(), reason.toStdString()) << "the reason has a line of its own";
      for (const char* id : {"app-lock-password-help", "app-lock-error"}) {
        auto* line = ui::find_element<QLabel>(dialog, id);
        if (line && line->isVisibleTo(dialog)) {
          EXPECT_TRUE(testsupport::label_drawn_whole_inside(*line, shared::testing::alive(dialog))) << id;
        }
      }
      EXPECT_EQ(place_of(cancel, dialog), cancel_at) << "Cancel stays under the pointer";
      EXPECT_EQ(place_of(commit, dialog), commit_at) << "the commit button stays under the pointer";
      EXPECT_EQ(dialog->height(), height);
      if (c.longest) {
        auto* line = ui::find_element<QLabel>(dialog, "app-lock-error");
        ASSERT_TRUE(line);
        // Finds the lowest edge of the text as drawn and compares it with the label's height. With
        // a font 16 pixels high, less than 4 may be left over, so one spare row of text would fail
        // the check.
        double bottom = 0;
        for (const auto& t : testsupport::drawn_texts(*line)) bottom = std::max(bottom, t.box.bottom());
        EXPECT_LT(line->height() - bottom, QFontMetrics(line->font()).height() / 4.0)
            << "room kept below the longest reason";
      }
      EXPECT_TRUE(marked(refused));
      for (auto* input : dialog->findChildren<shared::TextInput*>()) {
        if (input != refused && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << "only the refused field";
        }
      }
      EXPECT_EQ(QApplication::focusWidget(), refused);
      QTest::keyClicks(refused, "x");
      EXPECT_FALSE(marked(refused)) << "typing there answers the refusal";
      // Closes at once because the form is no longer busy. Waiting for the deletion keeps this
      // dialog from holding the focus or its place while the next case opens its own.
      shared::testing::alive(dialog).reject();
      ASSERT_TRUE(process_until([&] { return dialog.isNull(); }));
    }
  }
  // The locale is shared by the whole program, so it is put back for the tests that run after this
  // one.
  i18n::set_locale("en");
}

// An entry whose writes wait until the test lets each one go and then fail, as a keychain
// that asks its user first and then refuses does: the request stays busy meanwhile.
struct RefusingKeychain {
  std::shared_ptr<std::optional<base::SecretString>> entry = std::make_shared<std::optional<base::SecretString>>();
  // Starts at zero, so a write blocks until the test releases it, and one release lets exactly one
  // write go on. The test can thus look at the busy dialog for as long as it needs, with no timing
  // involved.
  std::shared_ptr<std::counting_semaphore<>> let_go = std::make_shared<std::counting_semaphore<>>(0);
  std::string reason;
  AppLockKeychain access() const {
    AppLockKeychain keychain;
    keychain.read = [entry = entry]() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> {
      return *entry;
    };
    // The reason is copied when `access` is called, so it has to be set before that; a later
    // change would not reach the lock. The entry is not touched, as a refused write leaves the old
    // record standing.
    keychain.write = [let_go = let_go, reason = reason](const base::SecretString&) -> std::expected<void, std::string> {
      let_go->acquire();
      return std::unexpected(reason);
    };
    return keychain;
  }
};

// Where a widget is drawn on the screen.
QRect drawn_at(const QWidget* widget) {
  // Screen coordinates with the size, unlike place_of: here the dialog itself grows, and what
  // counts is whether a button stays under a pointer that does not move.
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// While the request runs, the commit button turns the kit's loader where it stands and Cancel
// stays where it was; a keychain's refusal longer than the room kept for the form's own
// reasons is shown whole, and the dialog makes room for it above its footer, so that neither
// button moves from under the pointer: in each of the three dialogs, in English and Japanese.
TEST(AppLockDialogs, WhileBusyAndAtAKeychainFailureNoButtonMoves) {
  RefusingKeychain keychain;
  keychain.reason =
      "The secret service refused to store the entry because the login keyring is locked and no prompt could be "
      "shown to unlock it";
  auto verifier = make_app_lock_verifier(base::SecretString("open sesame"));
  ASSERT_TRUE(verifier);
  AppLockRecord record;
  record.verifier = *verifier;
  // Copying the struct copies its shared pointers, so the entry and the semaphore are replaced
  // right after. Otherwise both locks would read the same record, and a release meant for one
  // could let the other's write go. The reason is set above, before the copy, so both have it.
  RefusingKeychain on_keychain = keychain;
  on_keychain.entry = std::make_shared<std::optional<base::SecretString>>(write_app_lock_record(record));
  on_keychain.let_go = std::make_shared<std::counting_semaphore<>>(0);
  auto off = open_lock(keychain.access());
  auto on = open_lock(on_keychain.access());
  on->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !on->state().locked; }));
  struct Case {
    PasswordFormMode mode;
    const char *current, *next;
  };
  // Change and Disable give the right password, so that they pass the check and fail only at the
  // write. Since that write never succeeds, "open sesame" stays valid for the second language too.
  const Case cases[] = {{PasswordFormMode::Enable, "", "a new secret"},
                        {PasswordFormMode::Change, "open sesame", "a new secret"},
                        {PasswordFormMode::Disable, "open sesame", ""}};
  QWidget window;
  ASSERT_TRUE(shared::testing::show_window(window));
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ", mode " + std::to_string(int(c.mode)));
      const bool enable = c.mode == PasswordFormMode::Enable;
      QPointer<AppLockDialog> dialog = open_app_lock_dialog(enable ? off : on, c.mode, &window);
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      auto* cancel = shared::testing::alive(dialog).footer()->cancel_button();
      auto* commit = ui::find_element<shared::Button>(dialog, "app-lock-commit");
      auto* line = ui::find_element<QLabel>(dialog, "app-lock-error");
      ASSERT_TRUE(line);
      const QRect cancel_at = drawn_at(cancel);
      const QRect commit_at = drawn_at(commit);
      // The height with only the room kept for the form's own reasons, against which the longer
      // refusal is measured below.
      const int kept = line->height();
      field(dialog, "app-lock-password")->setText(QString::fromUtf8(c.current));
      field(dialog, "app-lock-new-password")->setText(QString::fromUtf8(c.next));
      field(dialog, "app-lock-repeat-password")->setText(QString::fromUtf8(c.next));
      commit->click();
      // The write is still held by the semaphore, so the form cannot stop being busy until the
      // release further down.
      ASSERT_TRUE(shared::testing::alive(dialog).form().busy());
      // Pending layout requests are delivered by hand, so that a button shifted by the loader
      // would already be in its new place when it is measured.
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
      EXPECT_TRUE(shared::testing::loading(*commit)) << "the commit button shows the work";
      EXPECT_FALSE(commit->isEnabled());
      EXPECT_FALSE(cancel->isEnabled());
      EXPECT_EQ(drawn_at(cancel), cancel_at) << "Cancel stays under the pointer while the request runs";
      EXPECT_EQ(drawn_at(commit), commit_at) << "the commit button keeps its place and size";

      (enable ? keychain : on_keychain).let_go->release();
      ASSERT_TRUE(process_until([&] { return !shared::testing::alive(dialog).form().busy(); }));
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
      const QString said = i18n::localize("app_lock.save_failed", {{"error", keychain.reason}});
      EXPECT_EQ(error_line(dialog).toStdString(), said.toStdString());
      // A guard for the checks of the places below: if the refusal fitted into the room kept, the
      // dialog would not have to grow, and buttons that stay put would prove nothing.
      ASSERT_GT(line->height(), kept) << "the refusal takes more lines than the room kept for the form's own";
      EXPECT_TRUE(testsupport::label_drawn_whole_inside(*line, shared::testing::alive(dialog)));
      EXPECT_FALSE(shared::testing::loading(*commit));
      EXPECT_TRUE(cancel->isEnabled());
      EXPECT_EQ(drawn_at(cancel), cancel_at) << "Cancel stays under the pointer";
      EXPECT_EQ(drawn_at(commit), commit_at) << "the commit button stays under the pointer";
      shared::testing::alive(dialog).reject();
      ASSERT_TRUE(process_until([&] { return dialog.isNull(); }));
    }
  }
  // Six writes were refused, one per mode and language, and each lock is still in the state it
  // started with.
  EXPECT_FALSE(off->state().enabled) << "the refused writes changed nothing";
  EXPECT_TRUE(on->state().enabled);
  i18n::set_locale("en");
}

// The settings tab's view of the lock: loading and unreadable count as on.
TEST(AppLockRow, LoadingFailedOffAndOn) {
  // A default state already says loading and locked, so only `busy` is added here; the states
  // below have to clear the flags that they do not want.
  AppLockState loading;
  loading.busy = true;  // as begin_load leaves it
  AppLockState failed;
  failed.loading = failed.busy = false;
  failed.load_error = "denied";
  AppLockState off;
  off.loading = off.busy = off.locked = false;
  AppLockState on = off;
  on.enabled = true;
  struct Case {
    const char* name;
    const AppLockState* state;
    bool on, busy, present;
  };
  // The expected `on` matches `applies()` for each state that exists: a record still being read or
  // one that could not be read shows the switch as on, so the row never claims that the lock is
  // off before this is known. Without a lock the row is not present at all.
  const Case cases[] = {{"no lock", nullptr, false, false, false},
                        {"loading", &loading, true, true, true},
                        {"failed", &failed, true, false, true},
                        {"off", &off, false, false, true},
                        {"on", &on, true, false, true}};
  for (const auto& c : cases) {
    const auto row = app_lock_row_state(c.state);
    EXPECT_EQ(row.on, c.on) << c.name;
    EXPECT_EQ(row.busy, c.busy) << c.name;
    EXPECT_EQ(row.present, c.present) << c.name;
  }
}

TEST(AppLockDialogs, NoneOpensWhileLocked) {
  i18n::set_locale("en");
  MemoryKeychain keychain;
  auto verifier = make_app_lock_verifier(base::SecretString("open sesame"));
  ASSERT_TRUE(verifier);
  AppLockRecord on;
  on.verifier = *verifier;
  *keychain.entry = write_app_lock_record(on);
  auto lock = open_lock(keychain.access());
  // The record is read but no password was given, which is the state the loop below needs: loaded,
  // on and shut.
  ASSERT_TRUE(lock->state().locked);
  QWidget window;
  for (auto mode : {PasswordFormMode::Enable, PasswordFormMode::Change, PasswordFormMode::Disable})
    EXPECT_FALSE(open_app_lock_dialog(lock, mode, &window));
  // A missing lock is tested on its own, since the function has to check the pointer before it can
  // ask for the state.
  EXPECT_FALSE(open_app_lock_dialog(nullptr, PasswordFormMode::Enable, &window));
}

}  // namespace
}  // namespace korvane::workspace

// The lock's record, its states while it is read, checked and shut, the idle rule on boot
// time, input that comes too late, and the alarm.
#include "workspace/lock/app_lock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <sodium.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/lock/app_lock_binding.h"
#include "workspace/lock/unlock_screen.h"
#include "workspace/services/connection_questions.h"
#include "workspace/lock/testing/boot_alarm_watch.h"
#include "workspace/services/testing/connection_questions_watch.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

// Runs the Qt event loop in slices of about 20 ms until `done` holds or ten seconds have passed.
// `done` is asked once more at the end and that answer is returned, so it must bear being called
// many times, and a timeout shows up as false rather than as a hang.
bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Runs the real, slow hash and takes a fresh salt, so two records of one password differ. Tests
// that need the record several times make it once and keep it.
base::SecretString record_for(std::string_view password) {
  auto verifier = make_app_lock_verifier(base::SecretString(password));
  EXPECT_TRUE(verifier);
  return write_app_lock_record({*verifier});
}

// A keychain whose "app-lock" entry gives `entry` (or the failure), counting the reads.
struct FakeKeychain {
  // Two layers: the expected says whether the read worked, the optional whether there was an
  // entry. The default is a read that worked and found nothing, which is not the same as a
  // failure.
  std::expected<std::optional<base::SecretString>, AppLockReadFailure> entry = std::nullopt;
  // Shared, so that the copies captured by access() count into the number the test looks at, and
  // go on working after the FakeKeychain itself is gone.
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  AppLockKeychain access() const {
    // The entry is copied when access() is called: changing `entry` later doesn't reach a lock
    // already made. A write is accepted and dropped, so a later read still gives the old entry.
    return {[entry = entry, reads = reads] {
              ++*reads;
              return entry;
            },
            [](const base::SecretString&) -> std::expected<void, std::string> { return {}; }};
  }
};

// Makes a lock and waits for its first answer. The check straight after begin_load() holds the
// rule that a lock is shut and busy until its record is known, so nothing shows before the answer.
// It suits keychains without an early answer, since those never pass through `loading`.
std::shared_ptr<AppLock> loaded(const FakeKeychain& keychain) {
  auto lock = AppLock::create(keychain.access());
  lock->begin_load();
  EXPECT_TRUE(lock->state().loading && lock->state().locked && lock->state().busy);
  EXPECT_TRUE(process_until([&] { return !lock->state().loading; }));
  return lock;
}

// bytes_json(3, 7) gives [7,7,7] and a count of 0 gives []. The value is an int, not a byte, so
// that a case can go past the range with 256.
std::string bytes_json(std::size_t count, int value) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(value);
  return out + "]";
}

// The three parts go in as raw JSON text, unchecked, so that a case can place a wrong version such
// as -1 or an array of the wrong length. The record's own version stays 1, which keeps the
// verifier as the only thing wrong.
std::string enabled_json(std::string_view verifier_version, std::string_view salt, std::string_view hash) {
  return std::string(R"({"version":1,"state":{"enabled":{"verifier":{"version":)") + std::string(verifier_version) +
         R"(,"salt":)" + std::string(salt) + R"(,"hash":)" + std::string(hash) + "}}}}";
}

TEST(AppLockRecord, ReadsWhatItWritesAndRefusesWhatCouldNeverOpen) {
  auto verifier = make_app_lock_verifier(base::SecretString("correct horse"));
  ASSERT_TRUE(verifier);
  const auto again = make_app_lock_verifier(base::SecretString("correct horse"));
  EXPECT_NE(verifier->salt, again->salt) << "a fresh salt each time";
  EXPECT_NE(verifier->hash, again->hash);
  const base::SecretString written = write_app_lock_record({*verifier});
  EXPECT_EQ(written.view().find("correct"), std::string::npos);
  auto record = parse_app_lock_record(written.view());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->verifier, *verifier);
  EXPECT_FALSE(record->outdated);
  EXPECT_TRUE(verify_app_lock_password(*record, base::SecretString("correct horse")));
  EXPECT_TRUE(verify_app_lock_password({*again}, base::SecretString("correct horse")));
  EXPECT_FALSE(verify_app_lock_password(*record, base::SecretString("correct hors")));
  EXPECT_FALSE(verify_app_lock_password(*record, base::SecretString()));
  // A record with no verifier at all must refuse even the empty password: no verifier means there
  // is nothing to match, not that everything matches.
  EXPECT_FALSE(verify_app_lock_password(AppLockRecord{}, base::SecretString("")));
  // Typed as it is: no trimming, no normalisation (é composed and decomposed).
  auto accented = make_app_lock_verifier(base::SecretString(" caf\u00e9 "));
  // Each of the two checks changes one thing. Here the spaces are kept and only the é differs, one
  // code point against e followed by a combining accent; in the next the é is the same and only
  // the outer spaces are missing.
  EXPECT_FALSE(verify_app_lock_password({*accented}, base::SecretString(" cafe\u0301 ")));
  EXPECT_FALSE(verify_app_lock_password({*accented}, base::SecretString("caf\u00e9")));

  EXPECT_EQ(write_app_lock_record({}).view(), R"({"version":1,"state":"disabled"})");
  // Values that show a slip in order or number format: i * 17 runs from 0 to 15 * 17 = 255 without
  // wrapping, and 255 - i from 255 down to 224. One, two and three digits and both ends of a byte
  // are written.
  AppLockVerifier known;
  for (std::size_t i = 0; i < known.salt.size(); ++i) known.salt[i] = static_cast<std::uint8_t>(i * 17);
  for (std::size_t i = 0; i < known.hash.size(); ++i) known.hash[i] = static_cast<std::uint8_t>(255 - i);
  EXPECT_EQ(write_app_lock_record({known}).view(),
            R"({"version":1,"state":{"enabled":{"verifier":{"version":1,"salt":[0,17,34,51,68,85,102,119,136,153,)"
            R"(170,187,204,221,238,255],"hash":[255,254,253,252,251,250,249,248,247,246,245,244,243,242,241,240,)"
            R"(239,238,237,236,235,234,233,232,231,230,229,228,227,226,225,224]}}}})");
  // Argon2id with 3 passes over 64 MiB, one lane: this salt and password give this hash.
  AppLockVerifier reference;
  reference.salt.fill(1);
  // Computed with libsodium directly rather than by make_app_lock_verifier. If making and checking
  // both moved to other costs they would still agree with each other, but records already in
  // keychains would stop opening; this fixed hash catches that.
  const auto expected_hash = [&] {
    std::array<std::uint8_t, 32> out{};
    EXPECT_EQ(crypto_pwhash(out.data(), out.size(), "password", 8, reference.salt.data(), 3, 64u * 1024 * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    return out;
  }();
  reference.hash = expected_hash;
  EXPECT_TRUE(verify_app_lock_password({reference}, base::SecretString("password")));
  // One bit of the last byte is flipped, so a comparison that left out the end of the hash would
  // wrongly accept it.
  reference.hash[31] ^= 1;
  EXPECT_FALSE(verify_app_lock_password({reference}, base::SecretString("password")));

  const std::string salt = bytes_json(16, 7);
  const std::string hash = bytes_json(32, 9);
  // Without an `error` the text must parse and `enabled` is compared; with one, only the error
  // counts and `enabled` is not looked at.
  struct Case {
    std::string text;
    std::optional<AppLockRecordError> error;
    bool enabled;
  };
  // The error depends on what is wrong first. Version 2 is a byte but not a known version, so it
  // is UnknownVersion, while 256 is no byte and makes the record Damaged. In the first form,
  // version 2 with the verifier "x" is still UnknownVersion: the version is judged before the
  // verifier, whose layout a newer version may have changed.
  const Case cases[] = {
      {"", std::nullopt, false},
      {R"({"version":1,"state":"disabled"})", std::nullopt, false},
      {" {\"state\" : \"disabled\", \"version\":1}\n", std::nullopt, false},
      {enabled_json("1", salt, hash), std::nullopt, true},
      {R"({"version":2,"state":"disabled"})", AppLockRecordError::UnknownVersion, false},
      {enabled_json("2", salt, hash), AppLockRecordError::UnknownVerifierVersion, false},
      {R"({"version":1,"state":"disabled","extra":0})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"state":"disabled","state":"disabled"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"state":"enabled"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"state":"on"})", AppLockRecordError::Damaged, false},
      {R"({"version":256,"state":"disabled"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"state":"disabled"} x)", AppLockRecordError::Damaged, false},
      {enabled_json("1", bytes_json(15, 7), hash), AppLockRecordError::Damaged, false},
      {enabled_json("1", salt, bytes_json(32, 256)), AppLockRecordError::Damaged, false},
      {enabled_json("1", salt, bytes_json(33, 9)), AppLockRecordError::Damaged, false},
      {enabled_json("-1", salt, hash), AppLockRecordError::Damaged, false},
      {R"({"version":1,"state":{"enabled":{"verifier":{"version":1,"salt":[],"hash":[],"x":1}}}})",
       AppLockRecordError::Damaged, false},
      {"not json", AppLockRecordError::Damaged, false},
      // The first form, read so that it can be written anew.
      {R"({"version":1})", std::nullopt, false},
      {R"({"version":1,"verifier":null})", std::nullopt, false},
      {R"({"version":2,"verifier":"x"})", AppLockRecordError::UnknownVersion, false},
      {R"({"verifier":"$argon2id$"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"verifier":"plain password"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"verifier":7})", AppLockRecordError::Damaged, false},
      // Keys of neither form: damaged, never read as a lock turned off.
      {R"({"version":1,"x":0})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"verifier":null,"x":0})", AppLockRecordError::Damaged, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_app_lock_record(c.text);
    if (c.error) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), *c.error) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->enabled(), c.enabled) << c.text;
    }
  }
}

// A keychain in memory: what is written is read back; a read may be held until released.
struct MemoryKeychain {
  // Shared between the test and the lock's reads. A read can stand at the gate while the test goes
  // on running the event loop, so it runs on another thread, and the mutex guards the fields
  // between the two.
  struct State {
    std::mutex mutex;
    std::optional<base::SecretString> entry;
    // When false, reads and writes both fail but the entry is left as it is, so that making the
    // keychain reachable again brings the same record back.
    bool reachable = true;
    // A default-made future is not valid, and reads then don't wait. Once released a gate stays
    // open for every later read, so a test that wants to hold another read puts a new one in.
    std::shared_future<void> gate;
    int writes = 0;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  std::filesystem::path marker;
  // `patience` is how long the lock waits for a read before it goes on without the answer; the
  // read itself is not ended by it. An empty `marker` path leaves the lock's marker unset.
  AppLockKeychain access(std::chrono::milliseconds patience = std::chrono::seconds(5)) const {
    AppLockKeychain k;
    k.read = [state = state]() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> {
      // The gate is copied under the mutex but waited for without it: waiting with the mutex held
      // would block the test and any write until the release. The entry is looked up only after
      // the wait, so a held read answers with what the keychain holds at its release, not at its
      // start.
      std::shared_future<void> gate;
      {
        std::lock_guard hold(state->mutex);
        gate = state->gate;
      }
      if (gate.valid()) gate.wait();
      std::lock_guard hold(state->mutex);
      // The true marks a keychain that isn't there at all. Without a marker the lock takes that as
      // no lock; a failure marked false keeps it shut, as
      // AFailedReadStaysShutUntilARetryReadsTheRecord checks.
      if (!state->reachable) return std::unexpected(AppLockReadFailure{"there is no Secret Service", true});
      return state->entry;
    };
    k.write = [state = state](const base::SecretString& text) -> std::expected<void, std::string> {
      std::lock_guard hold(state->mutex);
      if (!state->reachable) return std::unexpected(std::string("there is no Secret Service"));
      state->entry = text;
      ++state->writes;
      return {};
    };
    if (!marker.empty()) k.marker = marker;
    k.patience = patience;
    return k;
  }
  std::string entry() const {
    std::lock_guard hold(state->mutex);
    return state->entry ? std::string(state->entry->view()) : std::string();
  }
};

// Brings the two ways a request can end into one result: a refusal returned at once, or an error
// given later to the callback. In `outcome` the outer optional says whether the callback came and
// the inner one holds its error, so nullopt from submit() means success. A timeout gives "no
// outcome", which can't be mistaken for success.
std::optional<std::string> submit(AppLock& lock, PasswordFormMode mode, std::string_view current,
                                  std::string_view next) {
  std::optional<std::optional<std::string>> outcome;
  if (auto refused = lock.submit_password_request(mode, base::SecretString(current), base::SecretString(next),
                                                  [&](std::optional<std::string> e) { outcome = std::move(e); }))
    return refused;
  EXPECT_TRUE(process_until([&] { return outcome.has_value(); }));
  return outcome ? *outcome : std::optional<std::string>("no outcome");
}

// Hiding the keychain (no session bus, the keyring down, the entry gone) must not open a
// lock that was turned on; a lock never turned on stays off without one.
TEST(AppLock, ALockTurnedOnIsNotSkippedByHidingTheKeychain) {
  i18n::set_locale("en");
  testsupport::TempDir dir("korvane-app-lock-marker");
  MemoryKeychain keychain;
  // Nothing in the test makes the "data" directory: turning the lock on has to create it along
  // with the marker.
  keychain.marker = dir.path() / "data" / "app-lock-on";
  auto first = AppLock::create(keychain.access());
  first->begin_load();
  ASSERT_TRUE(process_until([&] { return !first->state().loading; }));
  ASSERT_FALSE(first->state().locked);
  EXPECT_FALSE(std::filesystem::exists(keychain.marker));
  // No current password is given, as there is none to check. Enabling both writes the record and
  // leaves the marker, and the rest of the test takes them away separately.
  ASSERT_EQ(submit(*first, PasswordFormMode::Enable, "", "open sesame"), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(keychain.marker));

  {
    std::lock_guard hold(keychain.state->mutex);
    keychain.state->reachable = false;
  }
  // A new lock over the same keychain state and marker is what the next start of the program sees:
  // nothing is carried over in memory from `first`.
  auto hidden = AppLock::create(keychain.access());
  hidden->begin_load();
  ASSERT_TRUE(process_until([&] { return !hidden->state().loading; }));
  EXPECT_TRUE(hidden->state().locked);
  EXPECT_EQ(hidden->state().load_error, "reading application lock from keychain: there is no Secret Service");
  hidden->begin_load();  // Retry, with the keychain still away
  ASSERT_TRUE(process_until([&] { return !hidden->state().loading; }));
  EXPECT_TRUE(hidden->state().locked);
  EXPECT_TRUE(hidden->state().load_error);

  {
    std::lock_guard hold(keychain.state->mutex);
    keychain.state->reachable = true;
    // The keychain answers again, but with no entry. That read succeeds, so only the marker tells
    // a lost record from a lock that was never turned on.
    keychain.state->entry.reset();
  }
  auto deleted = AppLock::create(keychain.access());
  deleted->begin_load();
  ASSERT_TRUE(process_until([&] { return !deleted->state().loading; }));
  EXPECT_TRUE(deleted->state().locked);
  EXPECT_EQ(deleted->state().load_error,
            "reading application lock from keychain: app lock was turned on, but its record isn’t in the system "
            "keychain");

  // Turned off, the marker goes: then no keychain means no lock.
  {
    std::lock_guard hold(keychain.state->mutex);
    // The record is put in directly, with the marker still standing from before. A record that can
    // be read outranks the marker: it says off, so loading opens the lock and removes the marker.
    keychain.state->entry = write_app_lock_record({});
  }
  auto off = AppLock::create(keychain.access());
  off->begin_load();
  ASSERT_TRUE(process_until([&] { return !off->state().loading; }));
  EXPECT_FALSE(off->state().locked);
  EXPECT_FALSE(std::filesystem::exists(keychain.marker));
  {
    std::lock_guard hold(keychain.state->mutex);
    keychain.state->reachable = false;
  }
  // The same unreachable keychain as for `hidden`, with the opposite result; the one difference is
  // that the marker is gone.
  auto none = AppLock::create(keychain.access());
  none->begin_load();
  ASSERT_TRUE(process_until([&] { return !none->state().loading; }));
  EXPECT_FALSE(none->state().locked);
}

// A record gone from the keychain (a keyring reset) while the marker stands: the lock
// stays shut, and the screen names the file whose removal lets the user back in. Retry
// opens once it is gone, and nothing else was written.
TEST(AppLock, ARecordGoneFromTheKeychainSaysWhatToRemove) {
  // A few words of the message in each language. The file's path has to be in all of them, since
  // the user can't act on the message without it.
  const struct {
    const char* locale;
    const char* words;
  } languages[] = {{"en", "delete the file"}, {"ja", "を削除して"}, {"zh-CN", "请删除文件"}};
  for (const auto& language : languages) {
    i18n::set_locale(language.locale);
    testsupport::TempDir dir("korvane-app-lock-stranded");
    MemoryKeychain keychain;
    // The marker is written by hand and the keychain left empty, which gives the state after a
    // keyring reset without turning the lock on first; so any write counted below would be the
    // lock's own.
    keychain.marker = dir.path() / "app-lock-on";
    { std::ofstream(keychain.marker) << "on\n"; }
    auto lock = AppLock::create(keychain.access());
    UnlockScreen screen(lock);
    screen.resize(900, 700);
    screen.show();
    lock->begin_load();
    auto* said = ui::find_element<QLabel>(&screen, "app-lock-load-error");
    auto* retry = ui::find_element<shared::Button>(&screen, "app-lock-retry");
    ASSERT_TRUE(said && retry);
    ASSERT_TRUE(process_until([&] { return said->isVisible(); }));
    EXPECT_TRUE(said->text().contains(QString::fromStdString(keychain.marker.string()))) << said->text().toStdString();
    EXPECT_TRUE(said->text().contains(QString::fromUtf8(language.words))) << said->text().toStdString();
    EXPECT_TRUE(lock->state().locked);

    // The wait after the click needs the click to set `loading` at once, as begin_load() does.
    // Were the load started later, the wait would end on the old state and the checks would say
    // nothing about the retry.
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
    EXPECT_TRUE(lock->state().locked) << "the marker still stands";
    EXPECT_TRUE(said->isVisible());

    // The one thing the message asks of the user. With neither marker nor record left, the next
    // read finds a lock that was never turned on.
    std::filesystem::remove(keychain.marker);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
    EXPECT_FALSE(lock->state().locked);
    EXPECT_FALSE(lock->state().load_error);
    EXPECT_FALSE(lock->state().stranded_marker);
    {
      std::lock_guard hold(keychain.state->mutex);
      EXPECT_EQ(keychain.state->writes, 0) << "nothing of the user's was written";
    }
    // The lock must not put the marker back when it opens, nor leave another file beside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  i18n::set_locale("en");
}

TEST(AppLock, AKeychainThatDoesNotAnswerIsWaitedForAFewSecondsOnly) {
  i18n::set_locale("en");
  testsupport::TempDir dir("korvane-app-lock-wait");
  MemoryKeychain keychain;
  keychain.marker = dir.path() / "app-lock-on";
  keychain.state->entry = record_for("open sesame");
  std::promise<void> release;
  // Holds the read until release.set_value(), well past the 200 ms of patience, so the first end
  // of `loading` below comes from the waiting running out and not from an answer.
  keychain.state->gate = release.get_future().share();
  // Without the marker a silent keychain is none: the lock is off, until the answer that
  // comes after all says it is on.
  auto unmarked = AppLock::create(keychain.access(std::chrono::milliseconds(200)));
  unmarked->begin_load();
  ASSERT_TRUE(process_until([&] { return !unmarked->state().loading; }));
  EXPECT_FALSE(unmarked->state().locked);
  release.set_value();
  // An open lock is shut here by the late answer alone. Giving up the wait must not drop the read,
  // or a slow keychain would leave a lock that is on standing open.
  ASSERT_TRUE(process_until([&] { return unmarked->state().locked; }));
  EXPECT_TRUE(unmarked->state().enabled);
  EXPECT_TRUE(std::filesystem::exists(keychain.marker)) << "the record said on";

  std::promise<void> later;
  keychain.state->gate = later.get_future().share();
  // The marker written by the late answer above is still there, so this time silence keeps the
  // lock shut. The patience is two whole seconds because the expected message names the number.
  auto marked = AppLock::create(keychain.access(std::chrono::milliseconds(2000)));
  marked->begin_load();
  ASSERT_TRUE(process_until([&] { return !marked->state().loading; }));
  EXPECT_TRUE(marked->state().locked);
  EXPECT_EQ(marked->state().load_error,
            "reading application lock from keychain: Couldn’t read the system keychain entry: the system keychain "
            "didn’t answer within 2 seconds");
  // The answer that comes after all moves the screen on, with no Retry pressed: the
  // password is asked for.
  later.set_value();
  ASSERT_TRUE(process_until([&] { return !marked->state().load_error; }));
  EXPECT_TRUE(marked->state().locked);
  EXPECT_TRUE(marked->state().enabled);
  EXPECT_FALSE(marked->state().loading);
  // The late record is a full one, not just a sign that the lock is on: the password can be
  // checked against it without another read.
  marked->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !marked->state().locked; }));

  // Retry while the read still runs: that read answers it.
  std::promise<void> last;
  keychain.state->gate = last.get_future().share();
  auto retried = AppLock::create(keychain.access(std::chrono::milliseconds(200)));
  retried->begin_load();
  ASSERT_TRUE(process_until([&] { return retried->state().load_error.has_value(); }));
  // The first read still stands at the gate. The retry goes back to `loading`, and one release
  // must be enough to settle it.
  retried->begin_load();
  EXPECT_TRUE(retried->state().loading);
  last.set_value();
  // Whether the retry's own wait ran out first or not, the answer settles it.
  ASSERT_TRUE(process_until([&] { return !retried->state().loading && !retried->state().load_error; }));
  EXPECT_TRUE(retried->state().locked);
}

// A keychain that does not answer is said on the unlock screen wholly in the user's
// language, the step that failed included.
TEST(AppLock, AKeychainThatDoesNotAnswerIsSaidInTheScreensLanguage) {
  // Only languages whose own script is not Latin, which lets the check below find an untranslated
  // part of the message by its letters.
  for (const char* locale : {"ja", "zh-CN"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    testsupport::TempDir dir("korvane-app-lock-words");
    MemoryKeychain keychain;
    keychain.marker = dir.path() / "app-lock-on";
    { std::ofstream(keychain.marker) << "on\n"; }
    keychain.state->entry = record_for("open sesame");
    std::promise<void> release;
    keychain.state->gate = release.get_future().share();
    auto lock = AppLock::create(keychain.access(std::chrono::milliseconds(200)));
    UnlockScreen screen(lock);
    screen.resize(900, 700);
    screen.show();
    lock->begin_load();
    auto* said = ui::find_element<QLabel>(&screen, "app-lock-load-error");
    ASSERT_TRUE(said);
    ASSERT_TRUE(process_until([&] { return said->isVisible(); }));
    // Three Latin letters in a row would be an English word left in, such as the name of the step
    // that failed. One or two are let through.
    EXPECT_FALSE(said->text().contains(QRegularExpression("[A-Za-z]{3,}"))) << said->text().toStdString();
    // Lets the held read end within this round. The error going away shows that its answer has
    // arrived before the screen and the lock are destroyed.
    release.set_value();
    ASSERT_TRUE(process_until([&] { return !lock->state().load_error; }));
  }
  i18n::set_locale("en");
}

// The record's first form is read once, and written in the current form with the
// password that opened it.
TEST(AppLock, ARecordOfTheFirstFormIsWrittenAnewOnUnlock) {
  i18n::set_locale("en");
  // libsodium's text form carries its own salt and costs, so it can be checked although these
  // limits are not the ones of the current form. 11 is the length of "open sesame" without the
  // ending zero.
  char verifier[crypto_pwhash_STRBYTES] = {};
  ASSERT_EQ(crypto_pwhash_str_alg(verifier, "open sesame", 11, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
            0);
  MemoryKeychain keychain;
  keychain.state->entry = base::SecretString(std::string(R"({"version":1,"verifier":")") + verifier + "\"}");
  auto lock = AppLock::create(keychain.access());
  lock->begin_load();
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  ASSERT_TRUE(lock->state().locked);
  lock->unlock(base::SecretString("open sesame"));
  // Waits for `busy` rather than for `locked`, because the checks after it read the keychain: by
  // then the new record must have been written, not only the password accepted.
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  ASSERT_FALSE(lock->state().locked);
  const auto rewritten = parse_app_lock_record(keychain.entry());
  ASSERT_TRUE(rewritten);
  ASSERT_TRUE(rewritten->verifier) << keychain.entry();
  EXPECT_TRUE(keychain.entry().starts_with(R"({"version":1,"state":{"enabled":{"verifier":{"version":1,"salt":[)"));
  EXPECT_TRUE(verify_app_lock_password(*rewritten, base::SecretString("open sesame")));
  // Shuts and opens again without a new load, so the password is checked against what the lock now
  // holds in memory. It must no longer count as outdated, or the second unlock would write again
  // and `writes` would be 2.
  lock->lock();
  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_FALSE(lock->state().locked) << "the new record opens with the same password";
  EXPECT_EQ(keychain.state->writes, 1) << "written once";

  // The first form of a lock that is off. No password is needed to write that anew, so loading
  // does it by itself.
  keychain.state->entry = base::SecretString(R"({"version":1})");
  auto off = AppLock::create(keychain.access());
  off->begin_load();
  // Waits for the write as well as for the load, since the lock may be open before the new record
  // is stored. The second write is this one; the first came from the unlock above.
  ASSERT_TRUE(process_until([&] { return !off->state().loading && keychain.state->writes == 2; }));
  EXPECT_EQ(keychain.entry(), R"({"version":1,"state":"disabled"})");
}

TEST(AppLock, OpensWithoutARecordAndWithoutAnyKeychain) {
  FakeKeychain none;
  auto lock = loaded(none);
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(lock->state().applies());
  EXPECT_TRUE(lock->last_activity());
  // lock() does nothing without a password: a shut lock with no verifier could never be opened
  // again.
  lock->lock();
  EXPECT_FALSE(lock->state().locked) << "nothing to unlock with";

  FakeKeychain missing;
  // No marker is set, so a keychain that isn't there counts as no lock and a system without one
  // can still use the program.
  missing.entry = std::unexpected(AppLockReadFailure{"no keychain", true});
  EXPECT_FALSE(loaded(missing)->state().locked);
}

// A record read before the lock was made: the first load applies it at once, so that the
// window's first frame is what it allows, and reads nothing itself; a Retry reads the keychain.
TEST(AppLock, ARecordReadBeforeTheLockIsItsFirstAnswerOnly) {
  FakeKeychain keychain;  // holds no record: the lock is off
  AppLockKeychain access = keychain.access();
  // The early answer has a record and the keychain has none, so `enabled` tells which of the two
  // the lock went by.
  auto early = std::make_shared<std::optional<AppLockRead>>(record_for("密码密码密码密码"));
  // Gives the answer once and leaves nullopt behind. Were it given again, a Retry would repeat the
  // old answer and never reach the keychain.
  access.answered = [early] { return std::exchange(*early, std::nullopt); };
  auto lock = AppLock::create(std::move(access));
  lock->begin_load();
  // Checked with no turn of the event loop in between: the early record has to be applied inside
  // begin_load() itself.
  EXPECT_FALSE(lock->state().loading);
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(*keychain.reads, 0);

  lock->begin_load();
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  EXPECT_EQ(*keychain.reads, 1);
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked);
}

TEST(AppLock, AWrongPasswordKeepsItShutAndTheRightOneOpensIt) {
  i18n::set_locale("en");
  FakeKeychain keychain;
  keychain.entry = std::optional(record_for("open sesame"));
  auto lock = loaded(keychain);
  ASSERT_TRUE(lock->state().locked);
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->last_activity()) << "no activity is counted while locked";
  lock->stamp_activity();
  EXPECT_FALSE(lock->last_activity());

  lock->unlock(base::SecretString("open sesam"));
  EXPECT_TRUE(lock->state().busy);
  lock->unlock(base::SecretString("open sesame"));  // ignored: a check is running
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  // Still shut, although the right password was given during the check: a second attempt is
  // dropped, not queued. Were it queued, the lock would have opened by itself.
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(lock->state().unlock_error, "The app lock password is incorrect. Try again.");

  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(lock->state().unlock_error);
  // Opening starts the idle time; without a first activity the idle rule would never find the lock
  // due.
  EXPECT_TRUE(lock->last_activity());

  lock->lock();
  EXPECT_TRUE(lock->state().locked);
}

// The error under the password takes its room whether it shows or not: neither the field nor
// Unlock moves when a wrong or missing password is told, or when the told error goes.
TEST(AppLock, TheUnlockErrorMovesNothing) {
  FakeKeychain keychain;
  keychain.entry = std::optional(record_for("open sesame"));
  for (const char* locale : {"en", "ja"}) {
    // At 380 the text has less room and may need more lines than at 900, which is where a place
    // kept for only one line would show.
    for (const int width : {900, 380}) {
      SCOPED_TRACE(std::string(locale) + " at " + std::to_string(width));
      i18n::set_locale(locale);
      auto lock = AppLock::create(keychain.access());
      UnlockScreen screen(lock);
      screen.resize(width, 700);
      screen.show();
      lock->begin_load();
      ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
      auto* password = ui::find_element<QWidget>(&screen, "app-lock-password");
      auto* unlock = ui::find_element<shared::Button>(&screen, "app-lock-unlock");
      auto* error = ui::find_element<QLabel>(&screen, "app-lock-error");
      ASSERT_TRUE(password && unlock && error);
      // Waits 30 ms for pending layout work, then takes both places relative to the screen rather
      // than to their parents, so that a move of a containing widget is seen too.
      const auto drawn = [&] {
        QTest::qWait(30);
        std::vector<QRect> out;
        for (QWidget* w : {password, static_cast<QWidget*>(unlock)})
          out.emplace_back(w->mapTo(&screen, QPoint(0, 0)), w->size());
        return out;
      };
      ASSERT_TRUE(process_until([&] { return password->isVisible(); }));
      const auto before = drawn();
      ASSERT_FALSE(error->isVisible());

      // Goes through the field and the button as a user would, so the screen's own handling is
      // covered along with the lock's.
      ui::find_element<shared::TextInput>(&screen, "app-lock-password")->setText("open sesam");
      QTest::mouseClick(unlock, Qt::LeftButton);
      ASSERT_TRUE(process_until([&] { return !lock->state().busy && error->isVisible(); }));
      EXPECT_EQ(error->text().toStdString(), i18n::localize("app_lock.wrong_password").toStdString());
      EXPECT_EQ(drawn(), before) << "a wrong password";

      // Asks the lock directly, without the field. The old error must go as soon as the new check
      // starts, and its room must stay.
      lock->unlock(base::SecretString("open sesam"));
      ASSERT_TRUE(lock->state().busy);
      EXPECT_FALSE(error->isVisible());
      EXPECT_EQ(drawn(), before) << "while it is checked again";
      ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));

      // The field is empty by now, so the screen answers the click itself: its message is compared
      // at once, with no wait for a check.
      QTest::mouseClick(unlock, Qt::LeftButton);
      EXPECT_EQ(error->text().toStdString(), i18n::localize("app_lock.enter_password").toStdString());
      EXPECT_EQ(drawn(), before) << "no password";
    }
  }
  i18n::set_locale("en");
}

TEST(AppLock, AFailedReadStaysShutUntilARetryReadsTheRecord) {
  i18n::set_locale("en");
  FakeKeychain failing;
  // The false says the keychain is there but refused. The lock can't know whether a record exists,
  // so it stays shut even with no marker, unlike the missing keychain in
  // OpensWithoutARecordAndWithoutAnyKeychain.
  failing.entry = std::unexpected(AppLockReadFailure{"the system keychain is locked or denied access", false});
  auto lock = loaded(failing);
  EXPECT_TRUE(lock->state().locked);
  // applies() holds although no password is known: an unknown record counts as a lock in force,
  // not as one turned off.
  EXPECT_TRUE(lock->state().applies());
  EXPECT_EQ(lock->state().load_error,
            "reading application lock from keychain: the system keychain is locked or denied access");
  lock->unlock(base::SecretString(""));
  EXPECT_FALSE(lock->state().busy) << "no password opens a lock whose record is unknown";

  FakeKeychain damaged;
  // Valid JSON in the first form, but "x" is no verifier text. It has to be refused on loading;
  // taken as it is, it would ask for a password that nothing could match.
  damaged.entry = std::optional(base::SecretString(R"({"version":1,"verifier":"x"})"));
  auto shut = loaded(damaged);
  EXPECT_TRUE(shut->state().locked);
  EXPECT_EQ(shut->state().load_error, "the app lock record in the system keychain is damaged");

  // A record or verifier of a version this one does not know: its own words, shut too.
  const struct {
    std::string record;
    std::string text;
  } newer[] = {
      {R"({"version":2,"state":"disabled"})", "unsupported app lock record version"},
      {enabled_json("2", bytes_json(16, 7), bytes_json(32, 9)), "unsupported app lock version"},
  };
  for (const auto& c : newer) {
    FakeKeychain keychain;
    keychain.entry = std::optional(base::SecretString(c.record));
    auto refused = loaded(keychain);
    EXPECT_TRUE(refused->state().locked) << c.record;
    EXPECT_EQ(refused->state().load_error, c.text) << c.record;
  }
}

TEST(AppLock, TheIdleCheckCountsWholeMinutesOfAnOpenLock) {
  const auto t0 = AppLock::Clock::now();
  // A state in which the idle lock can fall due. Each of the others changes one field of it, so a
  // failing case points at a single condition.
  AppLockState open;
  open.enabled = true;
  open.loading = false;
  open.locked = false;
  open.busy = false;
  AppLockState off = open;
  off.enabled = false;
  AppLockState busy = open;
  busy.busy = true;
  AppLockState shut = open;
  shut.locked = true;
  struct Case {
    const char* name;
    std::uint32_t minutes;
    AppLockState state;
    std::optional<AppLock::Clock::time_point> last;
    AppLock::Clock::time_point now;
    bool due;
  };
  // Five minutes are 300 s: due at exactly 300 s, not yet at 299.999 s. A last activity that lies
  // after `now` gives a negative time, which must count as none and not wrap into a huge one. The
  // rule sees only time points, so time asleep counts as far as the clock includes it.
  const Case cases[] = {
      {"5 minutes reached", 5, open, t0, t0 + 300s, true},
      {"a second short", 5, open, t0, t0 + 299s + 999ms, false},
      {"0 never locks", 0, open, t0, t0 + 100h, false},
      {"no password", 5, off, t0, t0 + 1h, false},
      {"busy", 5, busy, t0, t0 + 1h, false},
      {"already locked", 5, shut, t0, t0 + 1h, false},
      {"no activity yet", 5, open, std::nullopt, t0 + 1h, false},
      {"a clock that reads earlier", 1, open, t0, t0 - 1h, false},
      // Six minutes of boot time of which five asleep: the monotonic clock saw one.
      {"asleep past the limit", 5, open, t0, t0 + 6min, true},
  };
  for (const auto& c : cases) EXPECT_EQ(idle_lock_due(c.minutes, c.state, c.last, c.now), c.due) << c.name;
}

// The idle time is boot time: it goes on while the machine sleeps.
TEST(AppLock, ItsClockIsBootTimeWhichIncludesSleep) {
  // The order of the three reads matters. Boot time is never behind monotonic time and both only
  // go forward, so a value read between the two lies between them and needs no tolerance.
  timespec monotonic{}, boot{};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  const auto ours = AppLock::Clock::now().time_since_epoch();
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const auto seconds = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  EXPECT_GE(ours, seconds(monotonic));
  EXPECT_LE(ours, seconds(boot));
}

// A shut lock with a password and a five-minute idle time, joined by a window's binding.
struct IdleBinding {
  static settings::AppSettings five_minutes() {
    settings::AppSettings record;
    record.app_lock_idle_minutes = 5;
    return record;
  }
  // A lock with a password, read and shut.
  static std::shared_ptr<AppLock> shut_lock() {
    FakeKeychain keychain;
    keychain.entry = std::optional(record_for("open sesame"));
    // The FakeKeychain ends here, but the lock goes on: the functions from access() hold their own
    // copy of the entry and a share of the counter.
    return loaded(keychain);
  }
  // The order of the members matters: `questions` takes the window, `binding` takes the store and
  // the questions. They are destroyed in reverse, so the binding goes before what it refers to.
  std::shared_ptr<AppLock> lock = shut_lock();
  QWidget window;
  ConnectionQuestions questions{&window};
  std::shared_ptr<settings::SettingsStore> store =
      std::make_shared<settings::SettingsStore>(five_minutes(), std::nullopt);
  // Not joined to the lock yet. Each test calls join() itself, which lets it look at the binding
  // before that.
  AppLockBinding binding{store, questions};

  // Gives the right password and waits for the check to end. False means a timeout or a lock that
  // stayed shut, so callers assert it before they test anything about an open lock.
  bool open() {
    lock->unlock(base::SecretString("open sesame"));
    return process_until([&] { return !lock->state().busy; }) && !lock->state().locked;
  }
};

// An open lock whose idle time has run out: the next input locks rather than starting the
// idle time again, and is kept from the workspace; input in time only moves the time on.
TEST(AppLockBinding, InputAfterTheIdleTimeRanOutLocks) {
  IdleBinding idle;
  auto& lock = idle.lock;
  // The five minutes are in the store, which only the binding knows. Without joining, nothing here
  // would give the lock an idle limit to hold the input against.
  idle.binding.join(lock);
  ASSERT_TRUE(idle.open());
  // One time for the whole test, so that the stored activity can be compared exactly and no real
  // minutes have to pass.
  const auto now = AppLock::Clock::now();

  // Sets the last activity back by hand. Four of the five minutes are used, so the stamp returns
  // false, letting the input through, and moves the activity to `now`.
  lock->restart_idle(now - 4min);
  EXPECT_FALSE(lock->stamp_activity(now));
  EXPECT_EQ(lock->last_activity(), now);

  // Six minutes are past the limit of five, though no timer has locked yet. The stamp looks at the
  // old time before it stores the new one; the other way round, the first input after a long
  // absence would keep the lock open.
  lock->restart_idle(now - 6min);
  EXPECT_TRUE(lock->stamp_activity(now)) << "the input goes no further";
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(lock->last_activity(), now - 6min) << "the idle time was not started again";
}

// The alarm on boot time rings once, after its time; a new time replaces the old one and
// a stopped alarm stays quiet.
TEST(BootAlarm, RingsOnceAfterItsTime) {
  int rings = 0;
  BootAlarm alarm([&] { ++rings; });
  alarm.start(10s);
  // Replaces the ten seconds before they have run. The count at the end would show a second ring
  // if both times were kept.
  alarm.start(50ms);
  EXPECT_TRUE(testing::active(alarm));
  const auto started = AppLock::Clock::now();
  ASSERT_TRUE(process_until([&] { return rings > 0; }));
  EXPECT_GE(AppLock::Clock::now() - started, 50ms);
  EXPECT_FALSE(testing::active(alarm));
  // Due at once, but stopped before the event loop runs again: a ring that is already waiting must
  // be taken back too. The 150 ms below give a stray one time to show.
  alarm.start(0ms);
  alarm.stop();
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(rings, 1);
}

// The window's side of the lock on its own: questions wait while it is locked, what
// waited opens once it opens, and the lock step waits for the explorers' say.
TEST(AppLockBinding, HoldsQuestionsWhileLockedAndOpensWhatWaitedWhenItOpens) {
  i18n::set_locale("en");
  FakeKeychain keychain;
  keychain.entry = std::optional(record_for("open sesame"));
  auto lock = loaded(keychain);
  ASSERT_TRUE(lock->state().locked);
  QWidget window;
  ConnectionQuestions questions(&window);
  // Starts as a question queue that nothing blocks. Once the binding has been joined, the same
  // hook answers for the lock: true while it is shut, false when it opens.
  questions.blocked = [] { return false; };
  AppLockBinding binding(std::make_shared<settings::SettingsStore>(settings::AppSettings{}, std::nullopt), questions);
  EXPECT_FALSE(binding.locked()) << "no lock joined yet";
  int changes = 0, opened = 0;
  binding.on_changed = [&] { ++changes; };
  binding.on_opened = [&] { ++opened; };
  binding.join(lock);
  EXPECT_TRUE(binding.locked());
  EXPECT_TRUE(questions.blocked());

  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_FALSE(binding.locked());
  EXPECT_FALSE(questions.blocked());
  // Only lower bounds: one unlock goes through several states, first busy and then open, and how
  // many calls that makes is not part of the rule.
  EXPECT_GT(changes, 0);
  EXPECT_GE(opened, 1);

  bool may_lock = false;
  int asked = 0;
  // Asked before each lock with the lock's state at that moment; returning false holds the step
  // back. lock_app() asks and acts before it returns, so the state is checked straight after with
  // no wait.
  binding.prepare_lock = [&](bool applies, bool busy) {
    ++asked;
    EXPECT_TRUE(applies);
    EXPECT_FALSE(busy);
    return may_lock;
  };
  binding.lock_app();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(binding.locked()) << "held back";
  may_lock = true;
  binding.lock_app();
  EXPECT_TRUE(binding.locked());
  EXPECT_TRUE(questions.blocked());
}

// A question that comes while the window is locked waits, with nothing looking again, and
// shows once the lock opens; one that comes while locked with a dialog open waits for both.
TEST(AppLockBinding, AQuestionWaitsBehindTheLockAndShowsOnceItOpens) {
  i18n::set_locale("en");
  auto lock = IdleBinding::shut_lock();
  ASSERT_TRUE(lock->state().locked);
  QWidget window;
  ASSERT_TRUE(shared::testing::show_window(window));
  ConnectionQuestions questions(&window);
  AppLockBinding binding(std::make_shared<settings::SettingsStore>(settings::AppSettings{}, std::nullopt), questions);
  binding.join(lock);
  // Every look at the lock is counted: a wait takes none.
  int looks = 0;
  // Wraps the hook that the binding has set, so it has to come after join(). It gives the same
  // answer and only counts how often it is asked.
  questions.blocked = [held = questions.blocked, &looks] {
    ++looks;
    return held();
  };
  std::vector<std::uint64_t> answered;
  // The tab number makes the question's key its own and is what its reply records, so `answered`
  // shows both which questions were answered and in what order.
  auto ask = [&](std::uint64_t tab) {
    QueuedQuestion q;
    q.key = {ConnectionSource::Terminal, tab, 0};
    q.question.kind = terminal::ConnectionQuestion::Kind::UnknownHostKey;
    q.question.title = "Unknown host key";
    q.question.message = "Host: h.example";
    q.reply = [&answered, tab](const terminal::QuestionAnswer&) { answered.push_back(tab); };
    questions.queue(std::move(q));
  };
  constexpr const char* kAsked = "host-key-unknown-dialog";
  // qWait runs the event loop, so a timer or a posted check would fire during it. The number of
  // looks is taken on entry, so looks made by an earlier step, such as the unlock, don't count
  // against the wait.
  auto expect_held = [&](const char* why) {
    const int before = looks;
    QTest::qWait(100);  // a while in which the question, were it not held back, would show
    EXPECT_EQ(shared::testing::visible_dialog(kAsked), nullptr) << why;
    EXPECT_EQ(testing::current_question(questions), std::nullopt) << why;
    EXPECT_EQ(looks, before) << why << ": nothing looks again while it waits";
    EXPECT_FALSE(testing::timer_running(questions)) << why;
  };
  auto unlock = [&] {
    lock->unlock(base::SecretString("open sesame"));
    return process_until([&] { return !lock->state().busy; }) && !lock->state().locked;
  };

  ask(1);
  // Queuing looks at the lock once, finds it shut and leaves it there; from then on the lock's
  // opening has to wake the question.
  EXPECT_EQ(looks, 1);
  expect_held("locked");
  ASSERT_TRUE(unlock());
  shared::Dialog* first = shared::testing::shown_dialog(kAsked, 5000);
  ASSERT_NE(first, nullptr) << "shown once the lock opened";
  EXPECT_EQ(testing::current_question(questions)->id, 1u);
  first->confirm();
  EXPECT_EQ(answered, std::vector<std::uint64_t>{1});
  // The first dialog must be gone before the second round, where a visible dialog would be taken
  // for the second question showing too early.
  ASSERT_TRUE(process_until([&] { return shared::testing::visible_dialog(kAsked) == nullptr; }));

  binding.lock_app();
  ASSERT_TRUE(binding.locked());
  auto* other = new shared::Dialog("other-dialog", QStringLiteral("Other"), &window);
  // The dialog deletes itself after closing, so `other` is not to be used once it has been
  // cancelled below.
  other->setAttribute(Qt::WA_DeleteOnClose);
  other->show();
  ASSERT_EQ(shared::testing::shown_dialog("other-dialog", 5000), other);
  ask(2);
  expect_held("locked behind a dialog");
  ASSERT_TRUE(unlock());
  // The lock has opened, and that alone must not show the question: the other dialog still holds
  // it, again with nothing looking in the meantime.
  expect_held("open, but the dialog is still there");
  other->cancel();
  shared::Dialog* second = shared::testing::shown_dialog(kAsked, 5000);
  ASSERT_NE(second, nullptr) << "shown once the dialog closed";
  EXPECT_EQ(testing::current_question(questions)->id, 2u);
  // Cancelling is an answer too: the reply is called, so the asker is not left waiting, and tab 2
  // joins the list.
  second->cancel();
  EXPECT_EQ(answered, (std::vector<std::uint64_t>{1, 2}));
}

// The idle check is due when the idle time could run out, and not at all while no idle
// lock can come: an idle window wakes for nothing else.
TEST(AppLockBinding, IdleCheckFallsWhenTheIdleTimeCouldRunOut) {
  IdleBinding idle;
  auto& lock = idle.lock;
  auto& binding = idle.binding;
  EXPECT_FALSE(binding.next_idle_check()) << "no lock joined";
  binding.join(lock);
  EXPECT_FALSE(binding.next_idle_check()) << "locked already";
  ASSERT_TRUE(idle.open());
  // Five minutes less the time since the unlock, so just under five. The lower bound of four
  // leaves a slow machine a whole minute.
  auto wait = binding.next_idle_check();
  ASSERT_TRUE(wait);
  EXPECT_GT(*wait, std::chrono::minutes(4));
  EXPECT_LE(*wait, std::chrono::minutes(5));
  // Input a minute ago: the check comes a minute sooner.
  lock->stamp_activity(AppLock::Clock::now() - std::chrono::minutes(1));
  // The stamp takes the time it is given even though it lies before the unlock: five minutes less
  // the one already gone leaves at most four.
  EXPECT_LE(*binding.next_idle_check(), std::chrono::minutes(4));
  // Zero means never. The change goes in through the store while the lock is open, and the next
  // question to the binding must already follow it.
  settings::update_settings(*idle.store, [](settings::AppSettings& s) { s.app_lock_idle_minutes = 0; });
  EXPECT_FALSE(binding.next_idle_check()) << "no idle time set";
}

}  // namespace
}  // namespace korvane::workspace

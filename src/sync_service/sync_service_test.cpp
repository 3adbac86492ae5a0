// The sync service against a worker the test drives and a clock it moves: when rounds
// run, what their reports do to the status, how jobs keep each other out, and what the
// operations leave in the keychain, the folder and the settings' events.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "host_store/store.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"
#include "keychain/credential_store.h"
#include "sync/snapshot.h"
#include "sync/sync_state.h"
#include "sync_service/device_info.h"
#include "sync_service/service.h"
#include "sync_service/testing/fake_clock.h"
#include "sync_service/testing/fake_worker.h"
#include "sync_service/testing/task_watch.h"
#include "testsupport/temp_dir.h"

namespace korvane::sync_service {
namespace {

using testing::FakeClock;
using testing::FakeWorker;
namespace loc = sync::location;
using keychain::SecretId;

// A store that works like the in-memory one but reports itself unavailable, so a refusal in a test
// comes from asking `available()` and not from a failed read or write.
class NoKeychain final : public keychain::MemoryCredentialStore {
 public:
  bool available() const override { return false; }
};

// Hands back a task's answer once the clock has settled, or nothing when none came by then. The
// callback writes into a local of this function, so call it only for a task that can end during
// that settle; a held worker has to be released first.
template <class T>
std::optional<Outcome<T>> answer_of(SyncTask<T>& task, FakeClock& clock) {
  std::optional<Outcome<T>> got;
  task.then([&got](Outcome<T> value) { got = std::move(value); });
  clock.settle();
  return got;
}

// Each test gets its own fixture, but within one test `make()` may run again. That replaces the
// host store and the service, while the clock, worker, directory, keychain and collected events
// carry on, so a test that loops over `make()` has to clear or compare against what earlier passes
// left.
struct ServiceTest : ::testing::Test {
  testsupport::TempDir dir{"korvane-sync"};
  FakeClock clock;
  std::shared_ptr<keychain::CredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();
  std::shared_ptr<SyncService> service;
  std::vector<SyncEvent> events;

  void make() {
    auto data = hosts::empty_hosts_data();
    // The host data shares the fixture's keychain, so a test can plant a secret beforehand and
    // look at what an operation left. A test that swaps `secrets` has to call `make()` again for
    // the swap to reach the store.
    data.secrets = secrets;
    hosts = std::make_shared<host::HostStore>(std::move(data));
    worker->remote_root = dir.path().string();
    service = SyncService::create(hosts, worker->sync_worker(), clock.runtime());
    service->subscribe([this](const SyncEvent& e) { events.push_back(e); });
  }
  void SetUp() override { make(); }

  SyncLocation folder() const { return loc::Folder{dir.path().string()}; }
  static SyncWorkerConfig context() { return new_sync_context("Korvane/test", {"box", "linux", "1.0"}); }
  // A location, then the context as start-up hands it: the first round runs.
  void start(SyncLocation where) {
    service->update_sync_location(std::move(where));
    service->set_sync_context(context());
    clock.settle();
  }
  // Makes a real local change. The assertion guards the tests built on it: if the revision stood
  // still, "no round ran" would pass for the wrong reason.
  void edit() {
    const auto before = hosts->revision();
    hosts->update([](hosts::HostData& d) { (void)hosts::add_group(d, "group", std::nullopt); });
    ASSERT_NE(hosts->revision(), before);
  }
  // Ends the running round with success for the store's revision at this moment, so edits made
  // while the round ran count as synced too. The settle then lets the service take the report and
  // start a round that was asked for meanwhile.
  void finish_done(std::vector<sync::OtherDevice> devices = {}) {
    worker->finish_round(report::Done{std::move(devices), hosts->revision(), {}});
    clock.settle();
  }
  // Counts the rounds started since the list was last cleared, ended ones included; a running
  // round already counts.
  std::size_t rounds() const { return worker->rounds.size(); }
  template <class E>
  std::size_t count_events() const {
    return std::ranges::count_if(events, [](const SyncEvent& e) { return std::holds_alternative<E>(e); });
  }
};

// --- rounds ---

TEST_F(ServiceTest, ABurstOfEditsMakesOneRoundFiveSecondsAfterTheLast) {
  start(folder());
  ASSERT_EQ(rounds(), 1u);
  finish_done();
  // The edits fall at 0, 1000, ... 9000 ms and the loop leaves the clock at 10000. The first edit
  // is then 10 s old, yet no round has run, because each edit restarts the wait.
  for (int i = 0; i < 10; ++i) {
    edit();
    clock.advance(1000);
  }
  EXPECT_EQ(rounds(), 1u);
  // Moves to 13999 ms, which is 4999 ms after the last edit at 9000; the single millisecond that
  // follows completes the 5000.
  clock.advance(kDebounceMs - 1000 - 1);
  EXPECT_EQ(rounds(), 1u);
  clock.advance(1);
  EXPECT_EQ(rounds(), 2u);
  EXPECT_TRUE(std::holds_alternative<phase::Syncing>(service->sync_status().phase));
}

TEST_F(ServiceTest, RequestsDuringARoundCostExactlyOneMore) {
  start(folder());
  EXPECT_TRUE(service->sync_status().busy);
  service->sync_now();
  service->sync_now();
  // The third request comes by another way: this edit's wait runs out while the round is still
  // going. Together with the two calls above it must leave one owed round, not three.
  edit();
  clock.advance(kDebounceMs);
  EXPECT_EQ(rounds(), 1u);
  finish_done({{"abcdefghijklmnop", "laptop", "linux", "1.0", 5}});
  EXPECT_EQ(rounds(), 2u);
  finish_done({{"abcdefghijklmnop", "laptop", "linux", "1.0", 6}});
  // Neither the passing minute nor the edit already covered by the second round starts another:
  // age counts only when the window is activated.
  clock.advance(kStaleAfterMs);
  EXPECT_EQ(rounds(), 2u);
  const auto status = service->sync_status();
  ASSERT_TRUE(std::holds_alternative<phase::Synced>(status.phase));
  // The clock moved on by `kStaleAfterMs` after the round ended, so subtracting it gives the end
  // of the round. The status keeps that moment, not the time it was read.
  EXPECT_EQ(std::get<phase::Synced>(status.phase).at, clock.kEpochMs + clock.now_ms() - kStaleAfterMs);
  // The second report's 6 has replaced the first one's 5 for the same id; the lists are not added
  // up.
  EXPECT_EQ(status.devices.at(0).sealed_ms, 6u);

  // What the page reads: the devices with the problem of the file the round could not read.
  service->sync_now();
  worker->finish_round(report::Done{{{"abcdefghijklmnop", "laptop", "linux", "1.0", 7}},
                                    hosts->revision(),
                                    {{"abcdefghijklmnop", "the tag does not verify"}}});
  clock.settle();
  // `sync_status()` keeps devices and file problems as two lists, while `status()` puts a problem
  // on the device with the same id. A round with such a problem still ends as synced.
  const auto page = service->status();
  ASSERT_EQ(page.devices.size(), 1u);
  EXPECT_EQ(page.devices[0].problem, std::optional<std::string>("the tag does not verify"));
  EXPECT_TRUE(std::holds_alternative<run::Synced>(page.state));
}

TEST_F(ServiceTest, AnAttentionHoldsTheAutomaticRoundsUntilSyncNow) {
  start(folder());
  // The stop carries the counts 12 and 20; the question read below must give back the 20 as `of`.
  worker->finish_round(report::Attention{attention::MassDelete{12, 20}});
  clock.settle();
  EXPECT_TRUE(std::holds_alternative<phase::Waiting>(service->sync_status().phase));
  EXPECT_EQ(count_events<event::Attention>(), 1u);
  const SyncQuestion waits = service->waiting_question();
  const auto* question = std::get_if<SyncWaitsForMassDelete>(&waits);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->of, 20u);

  // Both automatic triggers are due here: the edit's 5 s have passed and the last round ended a
  // full minute ago. The attention alone keeps the count at one.
  edit();
  clock.advance(kStaleAfterMs);
  service->sync_if_stale();
  clock.settle();
  EXPECT_EQ(rounds(), 1u);

  // A round asked for with the attention in place (after a password change) that stops
  // the same way says nothing new; another count does.
  struct Case {
    attention::MassDelete stop;
    std::size_t events;
  };
  // The first row repeats the counts 12 and 20, so the event total stays at 1; the second reports
  // 13 of 20 and raises it to 2. `request_sync()` starts a round despite the attention, and
  // without it `finish_round` would have no round to end.
  for (const Case c : {Case{{12, 20}, 1}, Case{{13, 20}, 2}}) {
    service->request_sync();
    worker->finish_round(report::Attention{c.stop});
    clock.settle();
    EXPECT_EQ(count_events<event::Attention>(), c.events);
  }
  // The fourth round follows the first one and the two of the loop. Asking by hand also clears the
  // attention at once, before the new round has reported anything.
  service->sync_now();
  EXPECT_EQ(rounds(), 4u);
  EXPECT_FALSE(service->sync_status().attention);
}

TEST_F(ServiceTest, ActivationStartsARoundOnlyAMinuteAfterTheLast) {
  struct Case {
    std::uint64_t after_ms;
    std::size_t rounds;
  };
  // The limit is inclusive: 59 s after the round's end is too early, exactly 60 s is enough.
  for (const Case c : {Case{59'000, 1}, Case{60'000, 2}}) {
    make();
    // The worker outlives `make()`, so the first pass's rounds would otherwise be added to the
    // second's count.
    worker->rounds.clear();
    start(folder());
    finish_done();
    clock.advance(c.after_ms);
    service->sync_if_stale();
    EXPECT_EQ(rounds(), c.rounds) << c.after_ms;
    while (worker->round_running()) finish_done();
  }
}

TEST_F(ServiceTest, QuitWaitsForTheRoundAtMostThreeSecondsThenStopsTheStores) {
  start(folder());
  finish_done();
  // The finished round reported the current revision, so nothing is owed and there is no task to
  // wait for.
  EXPECT_FALSE(service->sync_before_quit()) << "nothing changed since the last round";

  edit();
  // The quit does not sit out the 5 s wait of the edit: the second round is running as soon as
  // this returns.
  auto wait = service->sync_before_quit();
  ASSERT_TRUE(wait);
  EXPECT_EQ(rounds(), 2u);
  // Keeps hold of the flag the round's stores watch, to read it after the wait has ended. The
  // round itself is never finished in this test, so only the limit can end the wait: not at 2999
  // ms, but at 3000.
  auto stop = worker->rounds.back().config.stop;
  std::optional<Outcome<void>> ended;
  wait->then([&](Outcome<void> r) { ended = r; });
  clock.advance(kQuitLimitMs - 1);
  EXPECT_FALSE(ended);
  clock.advance(1);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(stop->load());
}

TEST_F(ServiceTest, QuitEndsWithTheRoundAndThenQuits) {
  start(folder());
  bool quit = false;
  service->set_quit([&] { quit = true; });
  // There is no edit, but the first round is still running, and that alone makes the quit wait.
  // The 1000 ms below stay well under the limit, so the timer cannot be what ends it.
  EXPECT_TRUE(service->run_pending_sync_task());
  clock.advance(1000);
  EXPECT_FALSE(quit);
  finish_done();
  EXPECT_TRUE(quit) << "the round's end wakes the quit, with no timer to wait for";
  // A round that ends in time is never told to stop.
  EXPECT_FALSE(worker->rounds.back().config.stop->load());
}

TEST_F(ServiceTest, AnEqualLocationKeepsTheStateAndAnotherStartsAfresh) {
  start(loc::S3{"https://s3.example.com", "", "bucket", "korvane", false, "AKID"});
  finish_done({{"abcdefghijklmnop", "laptop", "linux", "1.0", 5}});
  // Every field is equal, so the devices stay and no round starts. The next update differs in the
  // one boolean, which is enough to drop the devices and sync anew.
  service->update_sync_location(loc::S3{"https://s3.example.com", "", "bucket", "korvane", false, "AKID"});
  EXPECT_EQ(service->sync_status().devices.size(), 1u);
  EXPECT_EQ(rounds(), 1u);
  service->update_sync_location(loc::S3{"https://s3.example.com", "", "bucket", "korvane", true, "AKID"});
  EXPECT_TRUE(service->sync_status().devices.empty());
  EXPECT_EQ(rounds(), 2u);

  // A trailing or doubled separator adds no path component, so those pairs are equal. A different
  // letter case or a longer last name makes another folder.
  const struct {
    std::string a, b;
    bool equal;
  } folders[] = {{"/data/sync", "/data/sync/", true},
                 {"/data//sync", "/data/sync", true},
                 {"/data/sync", "/data/Sync", false},
                 {"/data/sync", "/data/sync2", false}};
  for (const auto& f : folders)
    EXPECT_EQ(sync_location_equal(loc::Folder{f.a}, loc::Folder{f.b}), f.equal) << f.a << " " << f.b;
}

// --- jobs and operations ---

TEST_F(ServiceTest, AJobKeepsOutOtherOperationsAndRoundsUntilItEnds) {
  start(folder());
  finish_done();
  // Keeps the job's step from finishing, so the lines below see the service in the middle of a
  // job.
  worker->hold();
  auto check = service->check_sync_location(folder(), std::nullopt);
  clock.settle(std::chrono::milliseconds(50));
  EXPECT_TRUE(service->sync_status().busy);
  auto second = service->join_sync(folder(), std::nullopt, base::SecretString("right password"), true);
  // The refusal is there without settling the clock: a second operation is turned down at the call
  // and is not queued.
  ASSERT_TRUE(testing::peek(second));
  EXPECT_EQ(testing::peek(second)->error(), SyncError(error::InProgress{}));
  // The refused join must not clear the busy mark, which belongs to the check still running.
  EXPECT_TRUE(service->sync_status().busy);
  // Unlike an operation, a round asked for during a job is remembered: the count stays at 1 now
  // and reaches 2 once the job has ended.
  service->sync_now();
  EXPECT_EQ(rounds(), 1u);

  worker->release();
  auto vault = answer_of(check, clock);
  // The answer has three layers: whether one came, whether it is a success, and the bool itself.
  // Here the check succeeds and its result is false.
  ASSERT_TRUE(vault && *vault);
  EXPECT_FALSE(**vault);
  EXPECT_EQ(rounds(), 2u) << "the round asked for meanwhile follows the job";
  // And a round keeps out an operation in turn.
  auto during = service->remove_sync_device("abcdefghijklmnop");
  EXPECT_EQ(answer_of(during, clock)->error(), SyncError(error::InProgress{}));
}

TEST_F(ServiceTest, WithoutAKeychainNothingStarts) {
  secrets = std::make_shared<NoKeychain>();
  // `SetUp` has already built a service on the working keychain; this one replaces it.
  make();
  auto refused = service->request_setup_code();
  EXPECT_EQ(answer_of(refused, clock)->error(), SyncError(error::Unavailable{})) << "no context yet";
  start(loc::WebDav{"https://dav.example.com/k", "me"});
  EXPECT_EQ(rounds(), 0u);
  const auto status = service->sync_status();
  ASSERT_TRUE(std::holds_alternative<phase::Failed>(status.phase));
  EXPECT_EQ(std::get<phase::Failed>(status.phase).error, SyncError(error::Unavailable{}));
  EXPECT_FALSE(status.available);

  // A folder needs no login, yet these jobs are refused as well: the keychain is a condition for
  // sync as a whole. The worker's count of opens at the end shows that the refusal comes before a
  // store is touched.
  auto check = service->check_sync_location(folder(), std::nullopt);
  auto test = service->test_sync_connection(folder(), std::nullopt);
  auto code = service->join_with_setup_code("korvane-sync:x", base::SecretString("pw"));
  for (auto* task : {&test, &code}) EXPECT_EQ(answer_of(*task, clock)->error(), SyncError(error::Unavailable{}));
  EXPECT_EQ(answer_of(check, clock)->error(), SyncError(error::Unavailable{}));
  EXPECT_EQ(worker->opens, 0);
}

TEST_F(ServiceTest, ASetupCodeIsMadeOnlyForARemoteLocation) {
  start(folder());
  // The first round is still running, and the answer is `NoLogin` rather than `InProgress`: a
  // round does not keep out this request as it does `remove_sync_device`.
  auto folder_code = service->request_setup_code();
  EXPECT_EQ(answer_of(folder_code, clock)->error(), SyncError(error::NoLogin{}));
  service->update_sync_location(loc::WebDav{"https://dav.example.com/k", "me"});
  auto code = service->request_setup_code();
  auto made = answer_of(code, clock);
  ASSERT_TRUE(made && *made);
  EXPECT_EQ(**made, "korvane-sync:code");
}

TEST_F(ServiceTest, SettingUpInAFolderLeavesNoLoginAndAsksForARound) {
  (void)secrets->store(SecretId::sync_login(), base::SecretString("an old login"));
  // Only the context is set, with no location, so no round runs yet and the one counted at the end
  // comes from the setup.
  service->set_sync_context(context());
  auto set_up = service->set_up_sync(folder(), base::SecretString("ignored"), base::SecretString("a new password"));
  auto done = answer_of(set_up, clock);
  ASSERT_TRUE(done && *done) << "set up";
  // The entry is gone altogether: the old login is deleted and the one passed in is not stored,
  // since the location is a folder.
  EXPECT_FALSE(secrets->get(SecretId::sync_login()).value());
  EXPECT_EQ(worker->passwords, std::vector<std::string>{"a new password"});
  EXPECT_TRUE(worker->logins.empty() || worker->logins.back() == "ignored");
  ASSERT_EQ(count_events<event::LocationChanged>(), 1u);
  EXPECT_EQ(rounds(), 1u);
  EXPECT_EQ(service->sync_status().location, std::optional<SyncLocation>(folder()));
}

TEST_F(ServiceTest, JoiningWithACodeKeepsItsLoginAndNamesAStaleCode) {
  service->set_sync_context(context());
  worker->code_location = loc::WebDav{"https://dav.example.com/k", "me"};
  // The second row opens the code with the password that succeeds in the third, but the vault has
  // another one by now, and it gives the same error as a mistyped code password. The successful
  // row has to come last, because the failing ones check that no location was adopted.
  const struct {
    std::string code_password;
    std::string vault_password;
    std::optional<SyncError> error;
  } cases[] = {
      {"wrong", "code password",
       store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_wrong_password))},
      {"code password", "another",
       store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_wrong_password))},
      {"code password", "code password", std::nullopt},
  };
  for (const auto& c : cases) {
    worker->right_password = c.vault_password;
    auto join = service->join_with_setup_code("korvane-sync:x", base::SecretString(c.code_password));
    auto done = answer_of(join, clock);
    ASSERT_TRUE(done);
    if (c.error) {
      EXPECT_EQ(done->error(), *c.error);
      EXPECT_FALSE(service->sync_status().location);
    } else {
      EXPECT_TRUE(*done);
    }
  }
  // This login comes from the setup code; the caller passed nothing but the code and its password.
  EXPECT_EQ(secrets->get(SecretId::sync_login()).value()->view(), "code-login");
  EXPECT_EQ(service->sync_status().location, std::optional<SyncLocation>(worker->code_location));
}

// A WebDAV login over plain http to another machine: nothing opens that location until
// the user agrees for its address, and the agreement goes with the location into the
// settings. The addresses are never reached: every step is refused before the store opens.
TEST_F(ServiceTest, APlainHttpLoginToAnotherMachineWaitsForTheUsersYes) {
  const std::string url = "http://dav.example.test/k";
  start(loc::WebDav{url, "me"});
  EXPECT_EQ(rounds(), 0u);
  EXPECT_EQ(service->sync_status().attention, std::optional<SyncAttention>(attention::LoginInClear{url}));
  EXPECT_TRUE(std::holds_alternative<attention::LoginInClear>(*service->status().attention));
  EXPECT_EQ(count_events<event::Attention>(), 1u);
  // Asking by hand lifts a mass-delete attention, but not this one: without the agreement there is
  // still no round.
  service->sync_now();
  clock.advance(kStaleAfterMs);
  EXPECT_EQ(rounds(), 0u);

  const SyncError refused = error::LoginInClear{url};
  // All four are started before an answer is read, and each names the address instead of
  // `InProgress`: a refused job does not occupy the service. Turning off is refused too, because
  // deleting the own file would mean opening the location.
  auto check = service->check_sync_location(loc::WebDav{url, "me"}, base::SecretString("pw"));
  auto test = service->test_sync_connection(loc::WebDav{url, "me"}, std::nullopt);
  auto code = service->request_setup_code();
  auto off = service->turn_off_sync(true);
  EXPECT_EQ(answer_of(check, clock)->error(), refused);
  EXPECT_EQ(answer_of(test, clock)->error(), refused);
  EXPECT_EQ(answer_of(code, clock)->error(), refused);
  EXPECT_EQ(answer_of(off, clock)->error(), refused);
  EXPECT_EQ(worker->opens, 0);

  // Drops the attention event raised earlier, so that the location change is the first entry when
  // `events.at(0)` is read below.
  events.clear();
  service->agree_to_login_in_clear(url);
  clock.settle();
  EXPECT_EQ(rounds(), 1u);
  EXPECT_FALSE(service->sync_status().attention);
  ASSERT_EQ(count_events<event::LocationChanged>(), 1u);
  EXPECT_EQ(std::get<event::LocationChanged>(events.at(0)).login_in_clear, std::optional<std::string>(url));
}

TEST_F(ServiceTest, AnAgreementKeptInTheSettingsLetsRoundsRunAndHoldsForItsAddressOnly) {
  const std::string url = "http://192.168.1.20/dav";
  service->update_sync_location(loc::WebDav{url, "me"}, url);
  service->set_sync_context(context());
  clock.settle();
  EXPECT_EQ(rounds(), 1u);
  // A running round would turn the checks below away with `InProgress` before they show anything
  // about agreements.
  finish_done();

  // Another plain http address is asked about anew, also in a job the dialogs start.
  auto check = service->check_sync_location(loc::WebDav{"http://192.168.1.21/dav", "me"}, base::SecretString("pw"));
  // The two addresses differ in the last number only, 20 against 21. A local network address still
  // counts as another machine; the exemption below is for https and loopback.
  EXPECT_EQ(answer_of(check, clock)->error(), SyncError(error::LoginInClear{"http://192.168.1.21/dav"}));

  // What never crosses a network in clear needs no yes.
  for (const std::string other : {"https://dav.example.test/k", "http://127.0.0.1:8080/dav", "http://[::1]/dav"}) {
    auto job = service->check_sync_location(loc::WebDav{other, "me"}, base::SecretString("pw"));
    const auto got = answer_of(job, clock);
    ASSERT_TRUE(got) << other;
    // Only success matters here, so the bool inside the answer is left unchecked.
    EXPECT_TRUE(got->has_value()) << other;
  }
}

// Joining by a setup code whose location is plain http elsewhere stops before the join
// opens it; after a yes the same code joins, and the agreement is kept with the location.
TEST_F(ServiceTest, ASetupCodeForAPlainHttpLocationJoinsOnlyAfterAYes) {
  service->set_sync_context(context());
  const std::string url = "http://nas.example.test/dav";
  worker->code_location = loc::WebDav{url, "me"};
  worker->right_password = "code password";
  auto first = service->join_with_setup_code("korvane-sync:x", base::SecretString("code password"));
  EXPECT_EQ(answer_of(first, clock)->error(), SyncError(error::LoginInClear{url}));
  // Reading the location out of the code does not count as opening it, so the refusal can name the
  // address without any contact.
  EXPECT_EQ(worker->opens, 0);
  EXPECT_FALSE(service->sync_status().location);

  // No location is set yet, so the yes is held for the session and publishes nothing. That is why
  // the events of both attempts together hold a single location change, the one from the join.
  service->agree_to_login_in_clear(url);
  auto again = service->join_with_setup_code("korvane-sync:x", base::SecretString("code password"));
  auto joined = answer_of(again, clock);
  ASSERT_TRUE(joined && *joined);
  ASSERT_EQ(count_events<event::LocationChanged>(), 1u);
  for (const auto& e : events) {
    if (const auto* changed = std::get_if<event::LocationChanged>(&e)) {
      EXPECT_EQ(changed->login_in_clear, std::optional<std::string>(url));
    }
  }
}

TEST_F(ServiceTest, TurningOffDeletesBothKeychainEntriesAndWhenAskedTheOwnFile) {
  for (const bool delete_file : {false, true}) {
    make();
    start(folder());
    finish_done();
    (void)secrets->store(SecretId::sync_keyring(), base::SecretString("ring"));
    (void)secrets->store(SecretId::sync_login(), base::SecretString("login"));
    // The service learns its own device id from the state kept in the host data, and the id gives
    // the file's path. Without this state there would be no own file to find.
    sync::SyncState state;
    state.device = sync::DeviceId{"owndeviceid00001"};
    const std::string bytes = sync::encode_sync_state(state);
    hosts->update([&](hosts::HostData& d) {
      (void)hosts::set_sync_state(d, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    });
    const auto own_file = dir.write(sync::device_file_path(state.device), "sealed");
    // The passes share one worker, so its count is compared with this starting value. Deleting the
    // file costs one open; turning off without that opens nothing.
    const int opens = worker->opens;
    events.clear();

    auto off = service->turn_off_sync(delete_file);
    auto done = answer_of(off, clock);
    ASSERT_TRUE(done && *done) << delete_file;
    EXPECT_EQ(worker->opens, opens + (delete_file ? 1 : 0));
    EXPECT_EQ(std::filesystem::exists(own_file), !delete_file);
    EXPECT_FALSE(secrets->get(SecretId::sync_keyring()).value());
    EXPECT_FALSE(secrets->get(SecretId::sync_login()).value());
    EXPECT_EQ(count_events<event::TurnedOff>(), 1u);
    const auto status = service->sync_status();
    EXPECT_TRUE(std::holds_alternative<phase::Off>(status.phase));
    EXPECT_FALSE(status.location);
    EXPECT_FALSE(hosts->data().sync_state);
    // The first pass leaves its file in place on purpose, and the directory outlives `make()`;
    // clearing it lets the second pass start clean.
    std::filesystem::remove_all(dir.path() / "korvane-sync");
  }
  auto without = service->turn_off_sync(true);
  EXPECT_TRUE(*answer_of(without, clock)) << "without a location it is already off";
}

TEST_F(ServiceTest, ANewLoginIsKeptOnlyForTheSamePlaceThatHoldsSync) {
  const loc::WebDav here{"https://dav.example.com/k", "me"};
  start(here);
  finish_done();
  (void)secrets->store(SecretId::sync_login(), base::SecretString("old"));
  // The same place means the same url whatever the username: another url, or S3 with the same
  // address text, is refused. The third row has the right place but no vault there. The row that
  // succeeds comes last, since it changes the login and location the others expect unchanged.
  const struct {
    SyncLocation where;
    bool vault;
    std::optional<SyncError> error;
  } cases[] = {
      {loc::WebDav{"https://dav.example.com/other", "me"}, true, SyncError(error::Unavailable{})},
      {loc::S3{"https://dav.example.com/k", "", "b", "", false, "me"}, true, SyncError(error::Unavailable{})},
      {loc::WebDav{"https://dav.example.com/k", "you"}, false,
       store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::vault_missing))},
      {loc::WebDav{"https://dav.example.com/k", "you"}, true, std::nullopt},
  };
  // Forgets the round from `start`, so the final count of 1 belongs to the successful login change
  // and shows that the failures started none.
  worker->rounds.clear();
  for (const auto& c : cases) {
    worker->vault = c.vault;
    auto sign_in = service->change_sync_login(c.where, base::SecretString("new"));
    auto done = answer_of(sign_in, clock);
    ASSERT_TRUE(done);
    if (c.error) {
      ASSERT_FALSE(*done);
      EXPECT_EQ(done->error(), *c.error);
      EXPECT_EQ(secrets->get(SecretId::sync_login()).value()->view(), "old");
      EXPECT_EQ(service->sync_status().location, std::optional<SyncLocation>(here));
    } else {
      EXPECT_TRUE(*done);
    }
  }
  EXPECT_EQ(secrets->get(SecretId::sync_login()).value()->view(), "new");
  EXPECT_EQ(service->sync_status().location,
            std::optional<SyncLocation>(loc::WebDav{"https://dav.example.com/k", "you"}));
  EXPECT_EQ(rounds(), 1u);
}

TEST_F(ServiceTest, RemovingADeviceDeletesItsFileAndTakesNoIdAsAPath) {
  start(folder());
  finish_done({{"abcdefghijklmnop", "laptop", "linux", "1.0", 5}, {"qrstuvwxyz012345", "desk", "linux", "1.0", 5}});
  const auto file = dir.write(sync::device_file_path(sync::DeviceId{"abcdefghijklmnop"}), "sealed");
  // An id becomes part of a file path, so its form is checked first: a path that climbs out,
  // capital letters and an empty id all fail.
  for (const std::string id : {"../../vault", "ABCDEFGHIJKLMNOP", ""}) {
    auto refused = service->remove_sync_device(id);
    EXPECT_FALSE(*answer_of(refused, clock)) << id;
  }
  for (int twice = 0; twice < 2; ++twice) {
    auto removed = service->remove_sync_device("abcdefghijklmnop");
    EXPECT_TRUE(*answer_of(removed, clock)) << "a file already gone counts as deleted";
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  // No round has reported since, so it is the removal itself that takes the device off the list.
  ASSERT_EQ(service->sync_status().devices.size(), 1u);
  EXPECT_EQ(service->sync_status().devices[0].name, "desk");
}

TEST_F(ServiceTest, AReleasedServiceStillAnswersItsCaller) {
  start(folder());
  finish_done();
  worker->hold();
  auto check = service->check_sync_location(folder(), std::nullopt);
  // The job is still held when the service goes. It shares the worker and refers to the service
  // weakly, so it can finish and answer without it.
  service.reset();
  worker->release();
  auto vault = answer_of(check, clock);
  ASSERT_TRUE(vault);
  EXPECT_TRUE(*vault);
}

TEST(DeviceInfo, TheNameFallsBackToKorvane) {
  // An empty name and bytes that are not valid UTF-8 (0xff and 0xfe never occur in it) fall back
  // to the default. Anything else passes unchanged, including a trailing space and non-ASCII
  // letters.
  const struct {
    std::string host;
    std::string name;
  } cases[] = {{"", "Korvane"}, {"\xff\xfe", "Korvane"}, {"desk ", "desk "}, {"机器", "机器"}};
  for (const auto& c : cases) EXPECT_EQ(device_name_or_default(c.host), c.name);
  const auto info = this_device_info();
  EXPECT_EQ(info.platform, "linux");
  EXPECT_FALSE(info.name.empty());
  EXPECT_FALSE(info.app.empty());
}

}  // namespace
}  // namespace korvane::sync_service

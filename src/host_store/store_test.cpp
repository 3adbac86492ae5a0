/*
 * Tests the store with real hosts data, in memory or in a database in a temporary folder, and with
 * keychains that record, refuse or are absent. Changes go in through update() or
 * queue_secret_job() with a flush, and the tests then check events, records and the keychain's
 * log. Keychain work crosses threads twice, so a test first waits for the lane and then runs the
 * Qt event loop to receive the results. Several tests end a store on purpose, to reopen its
 * database or to show that late results are dropped.
 */
#include "host_store/store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "host_store/store_notices.h"
#include "hosts/data/startup.h"
#include "hosts/data/sync_apply.h"
#include "hosts/sync/finish.h"
#include "hosts/data/host_edit.h"
#include "hosts/data/moves.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/database/sqlite.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/temp_dir.h"
#include "host_store/testing/wait_for_jobs.h"
#include "shared/testing/notices.h"

namespace korvane::host {
namespace {

// Runs the UI event loop, which delivers what post_to_ui queued, until `done` holds or five
// seconds pass. It returns the same way in both cases, so callers assert the condition again
// afterwards.
void pump_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Leaves the port at its default, which the test for old algorithms sees as 22.
hosts::HostInput ssh_input(std::string name) {
  hosts::HostInput in;
  in.name = std::move(name);
  in.address = "h.example";
  in.username = "root";
  return in;
}

// A keychain that records what reached it and refuses the entries it is told to.
class RecordingKeychain : public keychain::MemoryCredentialStore {
 public:
  std::expected<void, std::string> store(const keychain::SecretId& id, const base::SecretString& text) override {
    // Logged before the refusal, so the log counts attempts and not successes. This runs on the
    // store's lane and the log has no lock, so tests read it after wait_for_jobs.
    log.push_back("store " + keychain::format_secret_entry(id));
    if (refuse) return std::unexpected(std::string("locked"));
    return MemoryCredentialStore::store(id, text);
  }
  std::expected<void, std::string> forget(const keychain::SecretId& id) override {
    log.push_back("forget " + keychain::format_secret_entry(id));
    return MemoryCredentialStore::forget(id);
  }
  std::vector<std::string> log;
  bool refuse = false;
};

TEST(HostStore, ObserversHearOnceForEachChangeAndNotForNothing) {
  HostStore store(hosts::empty_hosts_data());
  int changes = 0;
  store.observe([&] { ++changes; });
  auto id = store.update([](hosts::HostData& d) { return hosts::add_host(d, ssh_input("web")); });
  ASSERT_TRUE(id);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store.find_host(*id)->name, "web");
  EXPECT_TRUE(store.is_saved_host(*id));
  // Nothing to delete: no change, no notification.
  EXPECT_FALSE(store.update([](hosts::HostData& d) { return hosts::delete_host(d, 999); }));
  // The refused delete recorded no change, so the flush after it skipped notify() and the count
  // stays at 1.
  EXPECT_EQ(changes, 1);
  // Several operations in one update are one notification.
  store.update([](hosts::HostData& d) {
    hosts::add_group(d, "a", std::nullopt);
    hosts::add_group(d, "b", std::nullopt);
  });
  // Both groups were added before the single flush that follows the lambda, so the count goes from
  // 1 to 2 and not to 3.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(store.data().groups.size(), 2u);
}

TEST(HostStore, WriteFailuresBecomeNoticesWithTheirOperationsText) {
  // Declared before the store, so it is destroyed after it and the folder outlasts the open
  // database.
  testsupport::TempDir dir;
  auto started = hosts::start_host_data(dir.path());
  ASSERT_FALSE(started.problem);
  HostStore store(std::move(started.data));
  std::vector<StoreEvent> events;
  store.on_event([&](const StoreEvent& e) { events.push_back(e); });
  // A model service without models breaks a CHECK of its table: memory keeps it.
  store.update([](hosts::HostData& d) {
    hosts::add_ai_provider(d, hosts::AiProviderDraft{"empty", hosts::ProviderProtocol::OpenAi, "https://x", {}, {}});
  });
  ASSERT_EQ(events.size(), 1u);
  const auto& text = std::get<StoreMessage>(events[0]).text;
  // Localizing with an empty error gives the fixed start of the sentence, so this checks the
  // operation's wording without depending on the database's error text. It needs the error to
  // stand at the end of the translation.
  EXPECT_TRUE(text.startsWith(i18n::localize("host.store.not_saved.new_ai_provider", {{"error", ""}})))
      << text.toStdString();
  // The record stays in memory although its write failed.
  EXPECT_EQ(store.data().ai_providers.size(), 1u);
  // The queue is emptied: the next change reports nothing old.
  store.update([](hosts::HostData& d) { hosts::add_group(d, "g", std::nullopt); });
  EXPECT_EQ(events.size(), 1u);
}

// Old algorithms allowed for a temporary host whose address the database refuses: the
// notice says the choice is needed again next time, and memory keeps it for this run.
TEST(HostStore, AnAddressNotSavedForOldAlgorithmsIsItsNotice) {
  testsupport::TempDir dir;
  auto started = hosts::start_host_data(dir.path());
  ASSERT_FALSE(started.problem);
  // The trigger aborts inserts into this one table, so the other writes still work and the notice
  // can only come from the address.
  ASSERT_TRUE(
      started.data.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON legacy_servers "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  HostStore store(std::move(started.data));
  std::vector<StoreEvent> events;
  store.on_event([&](const StoreEvent& e) { events.push_back(e); });
  const auto id = store.update([](hosts::HostData& d) { return *hosts::add_temporary_host(d, ssh_input("quick")); });
  EXPECT_TRUE(store.update([&](hosts::HostData& d) { return hosts::allow_host_legacy_algorithms(d, id); }));
  ASSERT_EQ(events.size(), 1u);
  const QString& text = std::get<StoreMessage>(events[0]).text;
  EXPECT_TRUE(text.startsWith(i18n::localize("host.store.not_saved.legacy_server", {{"error", ""}})))
      << text.toStdString();
  // The trigger's own message has travelled from the database through the notice into the shown
  // text.
  EXPECT_TRUE(text.contains("refused")) << text.toStdString();
  EXPECT_TRUE(store.find_host(id)->legacy_algorithms);
  // Old algorithms are remembered by address and port, and 22 is the port ssh_input left unset.
  EXPECT_TRUE(store.data().legacy_servers.contains(hosts::LegacyServer{"h.example", 22}));
}

TEST(HostStoreNotices, NotSavedTextsPerOperation) {
  struct Case {
    hosts::StoreOperation op;
    const char* key;
  };
  for (const auto& c : {Case{hosts::StoreOperation::save_host, "host.store.not_saved.save_host"},
                        Case{hosts::StoreOperation::move_node, "host.store.not_saved.move_node"},
                        Case{hosts::StoreOperation::batch, "host.store.not_saved.batch"}}) {
    // The expected key is written out in full, so the check does not lean on store_operation_name,
    // which builds the key inside not_saved_message.
    EXPECT_EQ(not_saved_message(c.op, "disk full"), i18n::localize(c.key, {{"error", "disk full"}})) << c.key;
  }
  EXPECT_EQ(describe_store_notice(hosts::KeyNotDeletedNotice{"busy"}),
            i18n::localize("host.store.key_not_deleted", {{"error", "busy"}}));
  // A change of forward endpoints has no text; the store sends it to its subscribers as it is.
  EXPECT_FALSE(describe_store_notice(hosts::ForwardEndpointsChanged{3}));
}

// A keychain that is not there, as on a desktop without a secret service.
struct AbsentKeychain final : keychain::CredentialStore {
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId&) override {
    return std::unexpected(std::string("org.freedesktop.secrets was not provided"));
  }
  std::expected<void, std::string> store(const keychain::SecretId&, const base::SecretString&) override {
    return std::unexpected(std::string("org.freedesktop.secrets was not provided"));
  }
  // Deleting succeeds where reading and writing fail, as there is nothing stored to remove.
  std::expected<void, std::string> forget(const keychain::SecretId&) override { return {}; }
  bool available() const override { return false; }
};

// A round's secrets that cannot be kept: the notice says why in the interface's language,
// not in the sync worker's words.
TEST(HostStoreNotices, SyncedSecretsNotKeptSayWhyInTheInterfaceLanguage) {
  // Holds for this thread until the test ends, so the texts under test and the expected ones are
  // made in the same language.
  i18n::ThreadLocaleOverride ja(i18n::Locale::Ja);
  hosts::SyncApplied applied;
  applied.key_file_writes.push_back({base::SecretString("-----BEGIN KEY-----"), std::nullopt, std::nullopt, "k1"});
  applied.secret_writes.push_back(
      {{sync::RecordKind{"secret.password"}, "p1"}, keychain::SecretId::credential("p1"), base::SecretString("pw")});
  AbsentKeychain secrets;
  // The last argument gives no folder for key files, so the key cannot be kept either and the
  // report carries two different reasons.
  const auto report = hosts::sync_worker::store_synced_secrets(std::move(applied), secrets, std::nullopt);
  hosts::HostData d = hosts::empty_hosts_data();
  hosts::record_secret_report(d, report);
  std::vector<QString> texts;
  for (const auto& event : d.events)
    if (auto text = describe_store_notice(event)) texts.push_back(*text);
  auto worded = [](const char* reason) {
    return i18n::localize("host.store.sync.secret_not_saved", {{"error", i18n::localize(reason).toStdString()}});
  };
  // Comparing whole vectors fixes the order too: the password's notice comes before the key
  // file's, although the key was added first above. The D-Bus wording of AbsentKeychain must
  // appear in neither.
  EXPECT_EQ(texts, (std::vector<QString>{worded("secrets.unavailable"), worded("host.store.no_key_dir")}));
}

// A credential removed with its secrets: the edit stamps of the secrets and of the host it
// released, as the store keeps them, are those a reload of the database finds, and the
// host's stamp still rises past one set ahead of this computer's clock (by another device).
TEST(HostStore, ARemovedCredentialsStampsAreTheDatabasesToo) {
  testsupport::TempDir dir;
  const std::string key_path = (dir.path() / "id_ed25519").string();
  // One hour ahead in milliseconds, far more than the test can take to run, so a stamp taken from
  // the clock alone would stay below it.
  const std::int64_t ahead = hosts::now_ms() + 3'600'000;
  hosts::Id host = 0;
  hosts::Id credential = 0;
  {
    auto started = hosts::start_host_data(dir.path());
    ASSERT_FALSE(started.problem);
    credential = hosts::add_credential(started.data, {"deploy", "ops", key_path, hosts::CredentialKind::Key});
    auto in = ssh_input("web");
    in.credential_id = credential;
    host = *hosts::add_host(started.data, in);
    // Written straight to the database, so the copy in memory keeps its old stamp. The block then
    // ends and the next one loads the data again to see the new value.
    ASSERT_TRUE(started.data.db->exec("UPDATE hosts SET edited_ms = " + std::to_string(ahead)));
  }
  std::map<std::pair<std::string, std::string>, std::int64_t> stamps;
  std::int64_t released = 0;
  {
    auto started = hosts::start_host_data(dir.path());
    ASSERT_FALSE(started.problem);
    ASSERT_EQ(started.data.find_host(host)->edited_ms, ahead);
    auto keychain = std::make_shared<RecordingKeychain>();
    // Set before the data moves into the store, since each flush takes the keychain from there for
    // its jobs.
    started.data.secrets = keychain;
    HostStore store(std::move(started.data));
    // Copied as a string because the credential's record is gone after the removal, while the wait
    // below still needs the id.
    const std::string keychain_id = store.data().find_credential(credential)->keychain_id;
    store.queue_secret_job({keychain::SecretId::credential(keychain_id), base::SecretString("pw")});
    store.queue_secret_job({keychain::SecretId::passphrase(key_path), base::SecretString("pp")});
    store.flush_store_effects();
    store.update([&](hosts::HostData& d) { hosts::remove_credential(d, credential, true); });
    host::testing::wait_for_jobs(store);
    // wait_for_jobs covers only the keychain side; the stamps are recorded by results that arrive
    // through the event loop. The log reaches four entries with the two writes queued above and
    // two more from the removal.
    pump_until([&] {
      return store.data().secret_edits.contains({"secret.credential", keychain_id}) && keychain->log.size() == 4;
    });
    // The wait can end as soon as the credential's stamp is there, so one more round takes in
    // results still queued before the stamps are copied.
    QCoreApplication::processEvents();
    EXPECT_EQ(keychain->log.size(), 4u);
    stamps = store.data().secret_edits;
    released = store.find_host(host)->edited_ms;
    // The removal must raise the stamp above the one set an hour ahead, or the host's release
    // would look older than the record it changes.
    EXPECT_GT(released, ahead);
  }
  auto again = hosts::start_host_data(dir.path());
  ASSERT_FALSE(again.problem);
  // The store is gone by now, so these values come from the database and must match what it held
  // in memory.
  EXPECT_EQ(again.data.secret_edits, stamps);
  EXPECT_EQ(again.data.find_host(host)->edited_ms, released);
  EXPECT_FALSE(again.data.find_host(host)->credential_id);
}

TEST(HostStore, SecretJobsReachTheKeychainInTheOrderQueued) {
  auto keychain = std::make_shared<RecordingKeychain>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  HostStore store(std::move(data));
  const auto entry = keychain::SecretId::password("root", "h.example", 22);
  // Many write-then-delete pairs: a reordering would leave an entry behind.
  for (int i = 0; i < 50; ++i) {
    store.queue_secret_job({entry, base::SecretString("pw" + std::to_string(i))});
    // A job without a secret is a delete, so each turn queues a write and then a delete of the
    // same entry.
    store.queue_secret_job({entry, std::nullopt});
    store.flush_store_effects();
  }
  host::testing::wait_for_jobs(store);
  ASSERT_EQ(keychain->log.size(), 100u);
  // 50 pairs give 100 entries, with writes at even places and deletes at odd ones. Six characters
  // cover "forget" and also "store" with its space.
  for (std::size_t i = 0; i < keychain->log.size(); ++i)
    EXPECT_EQ(keychain->log[i].substr(0, 6), i % 2 ? "forget" : "store ") << i;
  // The first dereference opens the result of the read, and the optional inside must be empty
  // because the last job was a delete.
  EXPECT_FALSE(*keychain->get(entry));
}

TEST(HostStore, AFailedSecretJobIsANoticeOnTheUiThreadAndNothingAfterTheStoreIsGone) {
  auto keychain = std::make_shared<RecordingKeychain>();
  keychain->refuse = true;
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  auto store = std::make_shared<HostStore>(std::move(data));
  QWidget window;
  show_store_notices(store, &window);
  std::vector<StoreEvent> events;
  store->on_event([&](const StoreEvent& e) { events.push_back(e); });
  store->queue_secret_job({keychain::SecretId::password("root", "h.example", 22), base::SecretString("pw")});
  store->flush_store_effects();
  // Holds even if the lane has already finished, because the failure is posted to the UI thread
  // and no events have been processed since.
  EXPECT_TRUE(events.empty()) << "the keychain is reached off the UI thread";
  pump_until([&] { return !events.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<StoreMessage>(events[0]).text,
            i18n::localize("host.store.secret.password_write", {{"error", "locked"}}));
  // The same failure also reached the handler of show_store_notices, which made one notification
  // in the window.
  ASSERT_EQ(shared::testing::toasts(shared::notification_area(&window)).size(), 1u);

  // A result that arrives after the store is gone is dropped.
  store->queue_secret_job({keychain::SecretId::password("root", "h.example", 22), base::SecretString("pw")});
  store->flush_store_effects();
  // The order matters here: waiting first makes sure the failure is already posted, then the store
  // goes, and only then does the event loop deliver it to a cell that no longer leads to a store.
  host::testing::wait_for_jobs(*store);
  store.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(events.size(), 1u);
}

TEST(HostStore, KeychainWorkRunsOffTheUiThreadAfterTheJobsAndAnswersOnIt) {
  auto keychain = std::make_shared<RecordingKeychain>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  auto store = std::make_shared<HostStore>(std::move(data));
  const auto entry = keychain::SecretId::password("root", "h.example", 22);
  store->queue_secret_job({entry, base::SecretString("pw")});
  store->flush_store_effects();
  const auto ui = std::this_thread::get_id();
  // Left empty until the work runs, so the checks below also fail if it never did.
  std::optional<std::thread::id> worked_on;
  std::optional<bool> saw_job;
  int answered = 0;
  // The lambda writes to the test's locals from the lane's thread. They are read only after
  // `answered` rises, which happens after the work has returned.
  store->run_with_keychain([&](keychain::CredentialStore* secrets) {
    worked_on = std::this_thread::get_id();
    auto value = secrets->get(entry);
    saw_job = value && value->has_value();  // the job queued first has run
    // The returned function is the part that may touch the store, as it runs on the UI thread with
    // a store known to be alive.
    return std::function<void(HostStore&)>([&](HostStore& s) {
      EXPECT_EQ(&s, store.get());
      EXPECT_EQ(std::this_thread::get_id(), ui);
      ++answered;
    });
  });
  pump_until([&] { return answered > 0; });
  ASSERT_EQ(answered, 1);
  EXPECT_NE(worked_on, ui);
  EXPECT_EQ(saw_job, true);

  // The answer of work that ends after the store is gone is dropped.
  store->run_with_keychain(
      [&](keychain::CredentialStore*) { return std::function<void(HostStore&)>([&](HostStore&) { ++answered; }); });
  // Lets the work finish while the store lives, so that its answer is already on the way when the
  // store is reset. The count must then stay at 1.
  host::testing::wait_for_jobs(*store);
  store.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(answered, 1);
}

}  // namespace
}  // namespace korvane::host

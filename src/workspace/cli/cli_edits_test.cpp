// The command's host changes against a hosts store whose keychain answers late: the UI
// thread is not held, and records that change meanwhile are checked anew.
#include "workspace/cli/cli_edits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/secrets/secret_store.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "testsupport/keyring.h"
#include "testsupport/temp_dir.h"
#include "workspace/services/keychain_access.h"
#include "host_store/testing/wait_for_jobs.h"
#include "workspace/services/testing/keychain_settled.h"

namespace korvane::workspace {
namespace {

// Turns the event loop on the test's own thread until done() holds or ten seconds have passed.
// Replies arrive on this thread, so a plain blocking wait here would keep out the very reply it
// waits for.
bool pump_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so a condition that came true in the last round before the
  // deadline still counts as met.
  return done();
}

// Reads wait while the gate is shut, so that the test can change the records meanwhile.
class GatedKeychain : public keychain::MemoryCredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    std::unique_lock lock(mutex_);
    // Counted and announced under the mutex before the wait begins, so once someone_waits()
    // returns true a read has really reached the gate.
    ++waiting_;
    changed_.notify_all();
    // The wait gives the mutex up while it sleeps, which lets open() and someone_waits() take it
    // from the test's thread. With the gate open the predicate holds at once and the read passes
    // straight through.
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
    // Runs with the mutex held again, so reads leave the gate one at a time.
    return MemoryCredentialStore::get(id);
  }
  void shut() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool someone_waits() {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Open from the start, so the set-up change that saves the first password is not held back; the
  // test shuts the gate just before the move.
  bool open_ = true;
  int waiting_ = 0;
};

// Catches one reply. The text stays empty until the reply has come, which is what the pump_until
// conditions look at.
struct Answer {
  std::optional<std::string> text;
  CliReply reply() {
    // The callback keeps a pointer to this Answer, so the Answer must stay where it is and live
    // until the reply has arrived or been dropped. The tests pump until the text is set before the
    // Answer leaves scope.
    return [this](std::string t) { text = std::move(t); };
  }
  // Exceptions are off for the parse: a missing reply is parsed as empty text and gives a
  // discarded value, as malformed JSON does, instead of a parse error thrown here.
  nlohmann::json json() const { return nlohmann::json::parse(text.value_or(""), nullptr, false); }
};

cli::HostFields web_at(std::string address, std::optional<std::string> password) {
  cli::HostFields f;
  f.name = "web";
  f.host = std::move(address);
  f.user = "root";
  // Without a password the field is left at its default, which is how the moves to b.example give
  // a new address and say nothing of the password. With one, the value is wrapped in an optional,
  // so "not mentioned" and "given" stay apart.
  if (password) f.password = std::optional(base::SecretString(*password));
  return f;
}

TEST(CliEdits, AMovedPasswordIsReadOffTheUiThreadAndFollowsItsHostThoughRecordsChangeMeanwhile) {
  // The test keeps its own share of the keychain, since the store takes the data over and the test
  // must still work the gate and read the entries.
  auto keychain = std::make_shared<GatedKeychain>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  host::HostStore store(std::move(data));

  Answer made;
  create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), made.reply());
  ASSERT_TRUE(pump_until([&] { return made.text.has_value(); }));
  ASSERT_EQ(made.json()["type"], "host") << *made.text;
  EXPECT_EQ(made.json()["password_saved"], true) << *made.text;
  // The update is addressed by the record's id, not by its name or address, as the address is what
  // changes.
  const hosts::Id id = store.data().hosts.at(0).id;

  // A new address: the saved password is read under its old entry before the save.
  keychain->shut();
  Answer moved;
  create_or_update_cli_host(store, hosts::SaveMode::Update, id, web_at("b.example", std::nullopt), moved.reply());
  // Checked before the event loop turns again: a text here would mean that the reply was made
  // inside the call itself.
  EXPECT_FALSE(moved.text) << "the keychain answers later; the UI thread goes on";
  // The read must have reached the gate before the group is added; otherwise the group could be
  // there before the move began, and nothing would change meanwhile.
  ASSERT_TRUE(pump_until([&] { return keychain->someone_waits(); }));
  store.update([](hosts::HostData& d) { hosts::add_group(d, "meanwhile", std::nullopt); });
  keychain->open();
  ASSERT_TRUE(pump_until([&] { return moved.text.has_value(); }));
  // The reply has come, but the store may still have jobs running; the record and the keychain are
  // looked at after those have ended.
  host::testing::wait_for_jobs(store);
  ASSERT_EQ(moved.json()["type"], "host") << *moved.text;
  EXPECT_EQ(moved.json()["password_saved"], true) << *moved.text;
  EXPECT_EQ(store.find_host(id)->address, "b.example");
  // web_at names no port, so the entry is looked up under port 22, with the login root and the new
  // address.
  auto now = keychain->get(keychain::SecretId::password("root", "b.example", 22));
  // Two layers: the outer one says that the read worked, the inner one that an entry was found.
  ASSERT_TRUE(now && *now);
  EXPECT_EQ((*now)->view(), "pw-1");
  EXPECT_EQ(store.data().groups.size(), 1u) << "the change made meanwhile stays";
}

// Used twice by the test below: first to fill the store, then to read the same file afresh and see
// what really reached the disk.
hosts::HostData open_data(const std::filesystem::path& file) {
  auto db = hosts::open_hosts_database(file.string());
  EXPECT_TRUE(db);
  auto loaded = hosts::load_hosts_data(std::move(*db));
  EXPECT_TRUE(loaded);
  return std::move(*loaded);
}

TEST(CliEdits, AHostTheDatabaseRefusesIsNotKeptInMemoryNorItsPasswordInTheKeychain) {
  korvane::testsupport::TempDir dir("korvane-cli-full");
  const auto file = dir.path() / "korvane.db";
  auto keychain = std::make_shared<keychain::MemoryCredentialStore>();
  hosts::HostData data = open_data(file);
  data.secrets = keychain;
  // The database may not grow: as on a full disk, a write that needs a new page fails.
  ASSERT_TRUE(data.db->exec("PRAGMA max_page_count = 1"));
  host::HostStore store(std::move(data));

  std::vector<std::string> kept;
  std::optional<nlohmann::json> refusal;
  std::string refused_address;
  // Each round adds one host with an address of its own, h0.example, h1.example and so on, until
  // the first refusal. The bound of 200 ends the loop if no refusal ever comes.
  for (int i = 0; i < 200 && !refusal; ++i) {
    const std::string address = "h" + std::to_string(i) + ".example";
    Answer made;
    create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at(address, "pw-" + std::to_string(i)),
                              made.reply());
    ASSERT_TRUE(pump_until([&] { return made.text.has_value(); }));
    // Lets the jobs of this round end before the next begins, so the refused round is compared
    // with a settled store and keychain.
    host::testing::wait_for_jobs(store);
    if (made.json()["type"] == "host") {
      kept.push_back(address);
    } else {
      refusal = made.json();
      refused_address = address;
    }
  }
  ASSERT_TRUE(refusal) << "the database never filled up";
  EXPECT_EQ((*refusal)["code"], "save_failed") << refusal->dump();

  // Three views must agree, in order as well: the addresses whose replies said "host", the records
  // in memory, and those read back from the file.
  std::vector<std::string> shown;
  for (const auto& h : store.data().hosts) shown.push_back(h.address);
  EXPECT_EQ(shown, kept) << "what the window and `hosts list` show is what a restart shows";
  auto secret = keychain->get(keychain::SecretId::password("root", refused_address, 22));
  // The lookup itself must succeed; only then does the empty inner value show that no entry
  // exists, not that the keychain failed.
  ASSERT_TRUE(secret);
  EXPECT_FALSE(*secret) << "no orphan secret for the refused host";

  // Loaded while the first store still lives, so this shows what the file holds and not what that
  // store remembers.
  hosts::HostData reopened = open_data(file);
  std::vector<std::string> saved;
  for (const auto& h : reopened.hosts) saved.push_back(h.address);
  EXPECT_EQ(saved, kept);
}

// A keychain that refuses every write, as a locked keyring does.
class RefusingKeychain : public keychain::MemoryCredentialStore {
 public:
  // Only writing is overridden. Reads still go to the memory store and succeed, so the refusals
  // below come from the write.
  std::expected<void, std::string> store(const keychain::SecretId&, const base::SecretString&) override {
    return std::unexpected(std::string("the keyring is locked"));
  }
};

// A record saved without its secret is refused under a code of its own that names it, so
// that a script asks the user instead of making the record again.
TEST(CliEdits, ASecretTheKeychainRefusesIsToldApartFromARecordNotSaved) {
  // The message is compared word for word further down, so the language is fixed first.
  i18n::set_locale("en");
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = std::make_shared<RefusingKeychain>();
  host::HostStore store(std::move(data));
  // Runs one change and hands back its parsed reply. The Answer is local to this lambda and the
  // callback points into it, so the lambda pumps for the reply and waits for the jobs before it
  // returns.
  const auto refused = [&](const std::function<void(CliReply)>& change) {
    Answer answer;
    change(answer.reply());
    EXPECT_TRUE(pump_until([&] { return answer.text.has_value(); }));
    host::testing::wait_for_jobs(store);
    return answer.json();
  };

  auto made = refused([&](CliReply reply) {
    create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), std::move(reply));
  });
  ASSERT_EQ(store.data().hosts.size(), 1u) << "the host itself is saved";
  const std::string host_id = store.data().hosts.at(0).public_id;
  EXPECT_EQ(made["code"], "secret_not_saved") << made.dump();
  EXPECT_TRUE(
      made["message"].get<std::string>().starts_with(host_id + " was saved, but its password or passphrase wasn’t: "))
      << made.dump();

  auto updated = refused([&](CliReply reply) {
    // Same address, new password: the record is saved again and the keychain write fails again, so
    // an update gets the same code as a creation, and the count below stays at one.
    create_or_update_cli_host(store, hosts::SaveMode::Update, store.data().hosts.at(0).id, web_at("a.example", "pw-2"),
                              std::move(reply));
  });
  EXPECT_EQ(updated["code"], "secret_not_saved") << updated.dump();
  EXPECT_EQ(store.data().hosts.size(), 1u);

  cli::CredentialFields fields;
  fields.name = "ops";
  fields.user = "root";
  fields.password = std::optional(base::SecretString("pw-3"));
  auto credential = refused([&](CliReply reply) {
    create_or_update_cli_credential(store, hosts::SaveMode::Create, 0, std::move(fields), std::move(reply));
  });
  ASSERT_EQ(store.data().credentials.size(), 1u);
  EXPECT_EQ(credential["code"], "secret_not_saved") << credential.dump();
  // The reply names a credential by its keychain_id, where a host is named by its public_id.
  EXPECT_TRUE(
      credential["message"].get<std::string>().starts_with(store.data().credentials.at(0).keychain_id + " was saved"))
      << credential.dump();
}

// A keychain whose reads fail once `locked` is set, as a keyring whose unlock was dismissed.
class UnreadableKeychain : public keychain::MemoryCredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    if (locked) return std::unexpected(std::string("the keyring is locked"));
    return MemoryCredentialStore::get(id);
  }
  // Atomic because the test's thread flips it while the store may be reading on its secret lane.
  std::atomic<bool> locked = false;
};

// A host moved to a new login whose saved password cannot be read is left as it was, its
// password where it was, and the reply says why: the update would drop the old entry with
// nothing written in its place.
TEST(CliEdits, AMoveWhosePasswordCannotBeReadChangesNothing) {
  i18n::set_locale("en");
  auto keychain = std::make_shared<UnreadableKeychain>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  host::HostStore store(std::move(data));
  Answer made;
  create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), made.reply());
  ASSERT_TRUE(pump_until([&] { return made.text.has_value(); }));
  // pw-1 must be in the keychain before reads start to fail, or the check at the end would prove
  // nothing about keeping it.
  host::testing::wait_for_jobs(store);
  const hosts::Id id = store.data().hosts.at(0).id;

  keychain->locked = true;
  Answer moved;
  create_or_update_cli_host(store, hosts::SaveMode::Update, id, web_at("b.example", std::nullopt), moved.reply());
  ASSERT_TRUE(pump_until([&] { return moved.text.has_value(); }));
  host::testing::wait_for_jobs(store);
  EXPECT_EQ(moved.json()["code"], "save_failed") << *moved.text;
  EXPECT_NE(moved.json()["message"].get<std::string>().find("the keyring is locked"), std::string::npos) << *moved.text;
  EXPECT_EQ(store.find_host(id)->address, "a.example");
  // Unlocked again for the test's own read, which would otherwise fail like the one the move made.
  keychain->locked = false;
  auto kept = keychain->get(keychain::SecretId::password("root", "a.example", 22));
  ASSERT_TRUE(kept && *kept) << "the saved password was dropped";
  EXPECT_EQ((*kept)->view(), "pw-1");
}

// A keyring that stops answering (a prompt nobody sees, a daemon that hangs): the change is
// answered within the keychain's patience, as a secret not saved, and the keychain serves
// the next change once it answers again.
TEST(CliEdits, ASaveBehindASilentKeyringIsAnsweredInTime) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  // The last duration, two seconds, is the patience the expected message below quotes; change one
  // and the other must follow.
  auto access = KeychainAccess::start([] { return keychain::new_secret_service_store(); }, nullptr,
                                      std::chrono::seconds(3), std::chrono::seconds(2));
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = hosts::new_secret_store(access);
  host::HostStore store(std::move(data));
  // The access settles while the keyring still answers. Pausing earlier would test a keychain that
  // never became available instead of one that fell silent.
  ASSERT_TRUE(pump_until([&] { return testing::keychain_settled(*access); }));
  ASSERT_TRUE(access->available());

  keyring.pause();
  Answer made;
  create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), made.reply());
  // The result is kept and the keyring resumed before it is asserted, because a failed ASSERT
  // leaves the test at once and would leave the keyring paused.
  const bool answered = pump_until([&] { return made.text.has_value(); });
  keyring.resume();
  ASSERT_TRUE(answered) << "the save waited on the keyring";
  EXPECT_EQ(made.json()["code"], "secret_not_saved") << *made.text;
  EXPECT_NE(made.json()["message"].get<std::string>().find(
                "Couldn’t write the system keychain entry: the system keychain didn’t answer within 2 seconds"),
            std::string::npos)
      << *made.text;
  ASSERT_EQ(store.data().hosts.size(), 1u);

  // The same host with another password, once the keyring answers: the earlier timeout must not
  // have left the access unusable.
  Answer again;
  create_or_update_cli_host(store, hosts::SaveMode::Update, store.data().hosts.at(0).id, web_at("a.example", "pw-2"),
                            again.reply());
  ASSERT_TRUE(pump_until([&] { return again.text.has_value(); }));
  EXPECT_EQ(again.json()["type"], "host") << *again.text;
  EXPECT_EQ(again.json()["password_saved"], true) << *again.text;
}

// A save that the keychain's patience gives up on fails itself only: a key read that waits
// on the same keyring beside it (the assistant's, on another thread) is answered once the
// keyring goes on.
TEST(CliEdits, AGivenUpSaveLeavesAReadBesideItToItsAnswer) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  // Both accesses below share this one store and differ in patience, two seconds against 60, so
  // the save gives up while the read goes on waiting.
  const std::shared_ptr<keychain::CredentialStore> system = keychain::new_secret_service_store();
  auto impatient =
      KeychainAccess::start([system] { return system; }, nullptr, std::chrono::seconds(3), std::chrono::seconds(2));
  auto patient =
      KeychainAccess::start([system] { return system; }, nullptr, std::chrono::seconds(3), std::chrono::seconds(60));
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = hosts::new_secret_store(impatient);
  host::HostStore store(std::move(data));
  ASSERT_TRUE(pump_until([&] { return testing::keychain_settled(*impatient) && testing::keychain_settled(*patient); }));
  const auto key = keychain::SecretId::ai_key("assistant-models");
  // Stored before the pause, so the read has a value to find.
  ASSERT_TRUE(patient->store(key, base::SecretString("sk-kept")));

  keyring.pause();
  // Runs on its own thread because get blocks until the keyring answers, and this thread must keep
  // pumping for the save's reply.
  auto read = std::async(std::launch::async, [&] { return patient->get(key); });
  Answer made;
  create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), made.reply());
  const bool answered = pump_until([&] { return made.text.has_value(); });
  keyring.resume();
  ASSERT_TRUE(answered) << "the save waited on the keyring";
  EXPECT_EQ(made.json()["code"], "secret_not_saved") << *made.text;

  // A zero wait just asks whether the read is ready, so the event loop keeps turning. It gets ten
  // seconds here, well inside the 60 its access allows.
  ASSERT_TRUE(pump_until([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const auto value = read.get();
  ASSERT_TRUE(value) << value.error();
  ASSERT_TRUE(*value);
  EXPECT_EQ((**value).view(), "sk-kept");
}

}  // namespace
}  // namespace korvane::workspace

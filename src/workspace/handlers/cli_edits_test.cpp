// The command's host changes against a hosts store whose keychain answers late: the UI
// thread is not held, and records that change meanwhile are checked anew.
#include "workspace/handlers/cli_edits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "host/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "keychain/credential_store.h"
#include "testsupport/temp_dir.h"

namespace korvane::workspace {
namespace {

bool pump_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Reads wait while the gate is shut, so that the test can change the records meanwhile.
class GatedKeychain : public keychain::MemoryCredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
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
  bool open_ = true;
  int waiting_ = 0;
};

struct Answer {
  std::optional<std::string> text;
  CliReply reply() {
    return [this](std::string t) { text = std::move(t); };
  }
  nlohmann::json json() const { return nlohmann::json::parse(text.value_or(""), nullptr, false); }
};

cli::HostFields web_at(std::string address, std::optional<std::string> password) {
  cli::HostFields f;
  f.name = "web";
  f.host = std::move(address);
  f.user = "root";
  if (password) f.password = std::optional(base::SecretString(*password));
  return f;
}

TEST(CliEdits, AMovedPasswordIsReadOffTheUiThreadAndFollowsItsHostThoughRecordsChangeMeanwhile) {
  auto keychain = std::make_shared<GatedKeychain>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = keychain;
  host::HostStore store(std::move(data));

  Answer made;
  create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at("a.example", "pw-1"), made.reply());
  ASSERT_TRUE(pump_until([&] { return made.text.has_value(); }));
  ASSERT_EQ(made.json()["type"], "host") << *made.text;
  EXPECT_EQ(made.json()["password_saved"], true) << *made.text;
  const hosts::Id id = store.data().hosts.at(0).id;

  // A new address: the saved password is read under its old entry before the save.
  keychain->shut();
  Answer moved;
  create_or_update_cli_host(store, hosts::SaveMode::Update, id, web_at("b.example", std::nullopt), moved.reply());
  EXPECT_FALSE(moved.text) << "the keychain answers later; the UI thread goes on";
  ASSERT_TRUE(pump_until([&] { return keychain->someone_waits(); }));
  store.update([](hosts::HostData& d) { hosts::add_group(d, "meanwhile", std::nullopt); });
  keychain->open();
  ASSERT_TRUE(pump_until([&] { return moved.text.has_value(); }));
  store.wait_for_jobs();
  ASSERT_EQ(moved.json()["type"], "host") << *moved.text;
  EXPECT_EQ(moved.json()["password_saved"], true) << *moved.text;
  EXPECT_EQ(store.find_host(id)->address, "b.example");
  auto now = keychain->get(keychain::SecretId::password("root", "b.example", 22));
  ASSERT_TRUE(now && *now);
  EXPECT_EQ((*now)->view(), "pw-1");
  EXPECT_EQ(store.data().groups.size(), 1u) << "the change made meanwhile stays";
}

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
  for (int i = 0; i < 200 && !refusal; ++i) {
    const std::string address = "h" + std::to_string(i) + ".example";
    Answer made;
    create_or_update_cli_host(store, hosts::SaveMode::Create, 0, web_at(address, "pw-" + std::to_string(i)),
                              made.reply());
    ASSERT_TRUE(pump_until([&] { return made.text.has_value(); }));
    store.wait_for_jobs();
    if (made.json()["type"] == "host") {
      kept.push_back(address);
    } else {
      refusal = made.json();
      refused_address = address;
    }
  }
  ASSERT_TRUE(refusal) << "the database never filled up";
  EXPECT_EQ((*refusal)["code"], "save_failed") << refusal->dump();

  std::vector<std::string> shown;
  for (const auto& h : store.data().hosts) shown.push_back(h.address);
  EXPECT_EQ(shown, kept) << "what the window and `hosts list` show is what a restart shows";
  auto secret = keychain->get(keychain::SecretId::password("root", refused_address, 22));
  ASSERT_TRUE(secret);
  EXPECT_FALSE(*secret) << "no orphan secret for the refused host";

  hosts::HostData reopened = open_data(file);
  std::vector<std::string> saved;
  for (const auto& h : reopened.hosts) saved.push_back(h.address);
  EXPECT_EQ(saved, kept);
}

}  // namespace
}  // namespace korvane::workspace

// The Secret Service store against a real gnome-keyring-daemon on a private
// D-Bus session bus.

#include <gtest/gtest.h>

#include <thread>

#include "keychain/credential_store.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::keychain {
namespace {

using base::SecretString;

class SecretServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world = new World(); }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }

  struct World {
    testsupport::TempDir dir{"korvane-keyring"};
    std::string address = "unix:path=" + (dir.path() / "bus").string();
    testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", address};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    testsupport::ScopedEnv display{"DISPLAY", std::nullopt};
    std::unique_ptr<testsupport::ChildProcess> daemon;
    std::unique_ptr<testsupport::ChildProcess> keyring;

    World() {
      daemon = std::make_unique<testsupport::ChildProcess>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + address},
          dir.path() / "dbus.log");
      wait_for("org.freedesktop.DBus");
      // A login keyring made and unlocked with a throw-away password, so that
      // storing needs no prompt.
      keyring = std::make_unique<testsupport::ChildProcess>(
          std::vector<std::string>{"sh", "-c",
                                   "printf test | exec gnome-keyring-daemon --foreground --unlock --components=secrets"},
          dir.path() / "keyring.log");
      wait_for("org.freedesktop.secrets");
    }
    void wait_for(const std::string& name) {
      for (int i = 0; i < 200; ++i) {
        auto r = testsupport::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                                  std::chrono::seconds(5));
        if (r.exit_code == 0 && r.output.find("boolean true") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      FAIL() << name << " did not appear on the private bus";
    }
  };
  static World* world;
};

SecretServiceTest::World* SecretServiceTest::world = nullptr;

TEST_F(SecretServiceTest, StoresReadsReplacesAndForgetsUnderDistinctEntries) {
  auto store = new_secret_service_store();
  ASSERT_TRUE(store->available());
  const auto a = SecretId::password("a@b", "c", 22);
  const auto b = SecretId::password("a", "b@c", 22);  // same name unescaped
  ASSERT_TRUE(store->store(a, SecretString("first"))) ;
  ASSERT_TRUE(store->store(b, SecretString("second")));
  auto got_a = store->get(a);
  ASSERT_TRUE(got_a) << got_a.error();
  ASSERT_TRUE(*got_a);
  EXPECT_EQ((*got_a)->view(), "first");
  EXPECT_EQ((*store->get(b))->view(), "second");

  ASSERT_TRUE(store->store(a, SecretString("replaced")));
  EXPECT_EQ((*store->get(a))->view(), "replaced");
  ASSERT_TRUE(store->forget(a));
  auto gone = store->get(a);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  EXPECT_EQ((*store->get(b))->view(), "second");
  EXPECT_FALSE(*store->get(SecretId::totp("never-stored")));
}

}  // namespace
}  // namespace korvane::keychain

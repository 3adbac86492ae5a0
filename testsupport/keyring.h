#pragma once

// A private D-Bus session bus for tests of the system keychain, with a gnome-keyring
// daemon whose login keyring is unlocked (no prompts), or with no secrets service at all.
// The bus address goes into the environment for the object's lifetime. libsecret and GIO
// keep the session bus they reached for the whole process, and GIO ends the process
// (SIGTERM) when that bus goes: so the bus is one for the program, up until it ends, and
// each object brings its own daemon and keyring onto it.

#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// Whether `name` has an owner on the bus at `address`.
bool bus_name_owned(const std::string& address, const std::string& name);

class PrivateKeyring {
 public:
  enum class Service { GnomeKeyring, None };
  explicit PrivateKeyring(Service service = Service::GnomeKeyring);
  ~PrivateKeyring();
  // False when a daemon did not come up (a message went to the test's failure).
  bool ready() const { return ready_; }
  // Stops the gnome-keyring daemon (SIGSTOP) until `resume`: what is asked of it meanwhile
  // waits on the bus unanswered, as with a keyring that hangs, and is answered in order
  // once it goes on.
  void pause();
  void resume();
  // Ends the daemon and starts it again on the same keyrings, unlocking none: they are read
  // back from disk locked, as after a log-in that did not unlock them. No prompt can be
  // answered on this bus. False when the daemon did not come back.
  bool restart_locked();
  // Whether the gnome-keyring daemon still runs (it may end itself on a fault of its own).
  bool daemon_running() { return keyring_ && keyring_->running(); }

 private:
  bool owned(const std::string& name) const { return bus_name_owned(address_, name); }
  bool wait_for(const std::string& name);

  TempDir dir_{"korvane-keyring"};
  std::string address_;
  std::unique_ptr<ScopedEnv> bus_, data_, runtime_, display_;
  std::unique_ptr<ChildProcess> keyring_;
  bool ready_ = false;
  bool paused_ = false;
};

}  // namespace korvane::testsupport

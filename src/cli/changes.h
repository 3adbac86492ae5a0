#pragma once

// Changes of hosts that the request threads hand to the UI thread, which owns the hosts
// store. A change waits in the queue at most a time limit (10 s by default) to be taken;
// once taken it is waited for to its end. Each queued change wakes the UI side.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"
#include "cli/fields.h"

namespace korvane::cli {

namespace change {
struct CreateHost {
  HostFields fields;
};
struct UpdateHost {
  std::string host;  // as requested
  HostFields fields;
};
struct CreateCredential {
  CredentialFields fields;
};
struct UpdateCredential {
  std::string credential;  // as requested
  CredentialFields fields;
};
struct DeleteHost {
  std::string host;  // as requested
  bool force = false;
};
struct DeleteCredential {
  std::string credential;  // as requested
};
}  // namespace change
using CliChange = std::variant<change::CreateHost, change::UpdateHost, change::DeleteHost, change::CreateCredential,
                               change::UpdateCredential, change::DeleteCredential>;

// A change the UI side took: it answers with the reply's JSON text.
struct PendingChange {
  CliChange change;
  base::Sender<std::string> reply;
  std::uint64_t ticket = 0;
};

class CliChangeQueue {
 public:
  // The UI side's wake-up: runs on the request thread after each queued change, and
  // should only post to the UI thread.
  void set_waker(std::function<void()> waker);

  // Queues the change and waits for its reply. Otherwise it gives the refusal for a change
  // not taken in time, or for a server that went away meanwhile.
  std::string submit(CliChange change);
  // The oldest waiting change, now the caller's to answer.
  std::optional<PendingChange> take();
  // Answers every waiting change with the reply (a server turned off).
  void answer_all(const std::string& reply);
  // Lets every waiting change go unanswered (a server that stops).
  void release_all();

 private:
  friend struct CliChangeLimit;  // the tests' other limit (testing/)
  std::mutex mutex_;
  std::deque<PendingChange> queue_;
  std::uint64_t next_ticket_ = 1;
  std::function<void()> waker_;
  std::chrono::milliseconds limit_ = std::chrono::seconds(10);
};

}  // namespace korvane::cli

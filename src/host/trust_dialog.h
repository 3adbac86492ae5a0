#pragma once

// The connection test's question about a host key seen for the first time: the host and
// port, the key's algorithm and fingerprint (and the jump host it belongs to), answered
// with "Trust and continue" or "Cancel". Enter declines, so it never trusts a key;
// closing the dialog in any way answers no.

#include <future>
#include <memory>
#include <mutex>

#include "ssh/prompt.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::host {

// The test's side waits on the future; only the first answer counts, and an answer never
// given (the dialog could not open, the window is gone) is no.
class TrustAnswer {
 public:
  TrustAnswer() = default;
  TrustAnswer(const TrustAnswer&) = delete;
  TrustAnswer& operator=(const TrustAnswer&) = delete;
  ~TrustAnswer() { send(false); }

  std::future<bool> future() { return promise_.get_future(); }
  // False when an answer was sent before.
  bool send(bool trust);

 private:
  std::mutex mutex_;
  bool sent_ = false;
  std::promise<bool> promise_;
};

shared::Dialog* open_host_key_trust_dialog(QWidget* window, const ssh::UnknownHostKey& key,
                                           std::shared_ptr<TrustAnswer> answer);

}  // namespace korvane::host

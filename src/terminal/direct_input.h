#pragma once

// Typed input written into a local pty on the UI thread itself, so that a key's echo waits for
// no other thread. Input sent earlier still goes first: the transport is busy from before it
// takes a command until what the commands carried is written, and the UI writes only while the
// transport is idle and its command queue empty.

#include <functional>
#include <mutex>
#include <string_view>

namespace korvane::terminal {

class DirectInput {
 public:
  // UI thread. True when `bytes` are taken: written now, and what the pty had no room for
  // queued by `queue_rest` ahead of anything sent later. When false, nothing was written and
  // the bytes go the queued way.
  bool write(std::string_view bytes, const std::function<void(std::string_view)>& queue_rest);

  // Transport thread. `queue_empty` tells whether the transport's command queue is empty; it is
  // called with the lock held until close().
  void open(int fd, std::function<bool()> queue_empty);
  // No more writes to the pty: it is closing, or the transport ends.
  void close();
  void set_busy(bool busy);

 private:
  std::mutex mutex_;
  int fd_ = -1;
  bool busy_ = false;
  std::function<bool()> queue_empty_;
};

}  // namespace korvane::terminal

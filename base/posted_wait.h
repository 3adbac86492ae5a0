#pragma once

// Waiting for the one value of a channel from a loop outside Asio (the UI's), with no
// timer and no thread of its own: when the value comes, or the last sender goes without
// one, one task is posted to the loop, and it hands the value over there.
//
//   base::PostedWait<Reply> wait(std::move(rx), ui::post_to_ui, [](std::optional<Reply> r) { ... });
//
// A value already there is handed over at once. Dropping the wait drops the value unread.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/channel.h"
#include "base/watch.h"

namespace korvane::base {

// Runs `task` on the waiting loop. Called on the sender's thread under the channel's lock,
// so it may only post.
using PostTask = std::function<void(std::function<void()> task)>;

template <class T>
class PostedWait {
 public:
  using Done = std::function<void(std::optional<T> value)>;  // none: no value came

  PostedWait(Receiver<T> receiver, PostTask post, Done done) : state_(std::make_shared<State>()) {
    state_->receiver = std::move(receiver);
    state_->done = std::move(done);
    std::weak_ptr<State> weak = state_;
    state_->waker = std::make_shared<Waker>([weak, post = std::move(post)] {
      post([weak] {
        if (auto state = weak.lock()) state->take();
      });
    });
    state_->receiver.attach(state_->waker);
    // Attach before looking, so that a value that comes meanwhile is either seen here or
    // wakes the waker.
    state_->take();
  }
  PostedWait(PostedWait&&) noexcept = default;
  PostedWait& operator=(PostedWait&& other) noexcept {
    if (this != &other) {
      if (state_) state_->stop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~PostedWait() {
    if (state_) state_->stop();
  }

  // True once `done` has run.
  bool settled() const { return !state_ || !state_->done; }
  // Keeps the wait until it settles; this object then holds nothing.
  void keep_alone() {
    if (settled()) return;
    state_->keep = state_;
    state_.reset();
  }

 private:
  struct State {
    Receiver<T> receiver;
    Done done;
    std::shared_ptr<Waker> waker;
    std::shared_ptr<State> keep;

    void stop() {
      done = nullptr;
      // No wake-up comes after this, because the channel wakes under the lock that detach
      // takes.
      if (waker) receiver.detach(waker);
      waker.reset();
      receiver = {};
    }
    void take() {
      if (!done) return;
      auto got = receiver.try_recv();
      if (!got && got.error() == RecvError::Empty) {
        // Nothing has come yet: wait for the next wake-up.
        waker->reset();
        if (receiver.ready()) waker->wake();
        return;
      }
      auto call = std::move(done);
      const auto self = std::move(keep);  // keeps this state alive to the end of the call
      stop();
      call(got ? std::optional<T>(std::move(*got)) : std::nullopt);
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace korvane::base

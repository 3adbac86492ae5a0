#pragma once

// Every terminal session's threads, counted. An engine never waits for its parser and
// transport threads (a connection ends at its own pace), so they may outlive it; a program
// that exits waits here first, so that none of them still runs while its statics and the
// libraries' exit handlers tear down what they use.
//
//   std::thread(run, SessionThreadToken{}).detach();   // counted from here to the thread's end
//   wait_for_session_threads(5s);                       // at exit, after the engines are gone

#include <chrono>

namespace korvane::terminal {

// One count, held by a session thread for its life: made before the thread starts, moved
// into it, and given back when the thread's function object goes.
class SessionThreadToken {
 public:
  SessionThreadToken();
  SessionThreadToken(SessionThreadToken&& other) noexcept;
  SessionThreadToken(const SessionThreadToken&) = delete;
  SessionThreadToken& operator=(const SessionThreadToken&) = delete;
  SessionThreadToken& operator=(SessionThreadToken&&) = delete;
  ~SessionThreadToken();

 private:
  bool counted_ = true;
};

// True once no session thread runs; false when some still do after `timeout`.
bool wait_for_session_threads(std::chrono::steady_clock::duration timeout);

}  // namespace korvane::terminal

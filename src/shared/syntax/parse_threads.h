#pragma once

// The highlighters' own threads (two "korvane-syntax" workers), where a large text parses
// while its lines are styled from quick parses. Its owner (the window, or a tool of its own)
// keeps it and destroys it on the UI thread, never from a job: that stops the threads once
// the parses queued have run, so none still runs when the program exits. A highlighter kept
// past it styles its lines from the quick parses alone.

#include <memory>

namespace korvane::base {
class Executor;
}

namespace korvane::syntax {

class ParseThreads {
 public:
  ParseThreads();
  ParseThreads(const ParseThreads&) = delete;
  ParseThreads& operator=(const ParseThreads&) = delete;
  ~ParseThreads();

  // What the highlighters are given to parse on.
  const std::shared_ptr<base::Executor>& workers() const { return executor_; }

 private:
  std::shared_ptr<base::Executor> executor_;
};

}  // namespace korvane::syntax

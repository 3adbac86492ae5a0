#pragma once

// The life of one running forward on its worker's runtime: it binds the listening
// sockets, connects, serves its connections, counts them, reconnects along its delays
// after a loss and stops when the stop flag changes. It returns nothing when it was
// stopped, else the text of the failure that ended it.

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "base/watch.h"
#include "forward/errors.h"
#include "forward/messages.h"
#include "ssh/prompt.h"

namespace korvane::forward {

struct SessionInputs {
  const ForwardRun& run;
  base::CancelReceiver stop;
  EventSender events;
  std::shared_ptr<ssh::Prompter> interactive;  // the first connection of a start
  std::shared_ptr<ssh::Prompter> unattended;   // every reconnect attempt
  std::shared_ptr<HostKeyMarks> marks;
};

asio::awaitable<std::optional<FailureText>> forward_session(SessionInputs in);

}  // namespace korvane::forward

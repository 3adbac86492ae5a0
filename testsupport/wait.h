#pragma once

// Waiting in a test for what another thread or process brings about when nothing tells of
// it: the condition is looked at every `step` until it holds or `limit` has passed. Where
// an event can be waited for (a channel, a future, a Qt signal), wait for that instead.
//
//   ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(marker); }, 10s));

#include <chrono>
#include <functional>

namespace korvane::testsupport {

// Whether `done` held within `limit`; it is looked at once more when the time is up.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                std::chrono::milliseconds step = std::chrono::milliseconds(10));

}  // namespace korvane::testsupport

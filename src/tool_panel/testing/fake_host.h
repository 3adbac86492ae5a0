#pragma once

// A host and a clock of a panel test's own: the panel's waits queue until the test runs
// them, and each command sent through `port()` gets a reply channel the test answers; the
// answer's wake-up is posted to the UI loop as the transport's is.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tool_panel/testing/settle_readings.h"
#include "tool_panel/terminal_port.h"

namespace korvane::tool_panel {

struct FakeHost {
  struct Wait {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::deque<Wait> waits;
  std::vector<terminal::ReplySender<terminal::ExecReply>> replies;
  std::vector<std::string> sent;
  bool connected = true;
  std::uint64_t session = 1;

  terminal::RunLater later() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      waits.push_back({delay, std::move(task)});
    };
  }
  // Lives as long as the panel may; the host must outlive the panel's last send.
  std::shared_ptr<TerminalPort> port() { return std::make_shared<Port>(*this); }
  // Runs the waits standing now; their delays, in order.
  std::vector<std::chrono::milliseconds> run() {
    std::vector<std::chrono::milliseconds> delays;
    auto now = std::move(waits);
    waits.clear();
    for (auto& w : now) {
      delays.push_back(w.delay);
      w.task();
    }
    return delays;
  }
  std::vector<std::chrono::milliseconds> pending() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& w : waits) delays.push_back(w.delay);
    return delays;
  }
  // Answers the last command sent and hands the reply to the panel; false when no command
  // was sent.
  bool answer(std::string_view output) {
    if (replies.empty()) return false;
    (void)replies.back().send(terminal::ExecOutput{std::string(output), false});
    deliver();
    return true;
  }
  // Runs the wake-ups posted to the UI loop, then files the readings parsed on the
  // executor; the panel's own waits stay.
  void deliver() {
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(settle_readings());
  }

 private:
  class Port final : public TerminalPort {
   public:
    explicit Port(FakeHost& host) : host_(host) {}
    PendingReply run(std::string command) override {
      if (!host_.connected) return std::nullopt;
      host_.sent.push_back(std::move(command));
      auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
      host_.replies.push_back(std::move(tx));
      return std::move(rx);
    }
    std::uint64_t session() const override { return host_.session; }

   private:
    FakeHost& host_;
  };
};

}  // namespace korvane::tool_panel

// The serial transport against socat pty pairs: a device that echoes, a login prompt
// script, a line that goes away, and the commands of the seam.
#include "serial/transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "i18n/lookup.h"
#include "serial/testing/pty_pair.h"
#include "terminal/engine.h"
#include "terminal/testing/run_harness.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "terminal/testing/session_threads.h"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using terminal::testing::RunHarness;
using testing::DeviceEnd;
using testing::PtyPair;
namespace command = terminal::command;
namespace event = terminal::event;

// The factory is a temporary: the returned run keeps its own copy of the target.
std::unique_ptr<terminal::TransportRun> run_on(const std::string& device, hosts::SerialSettings settings = {}) {
  return SerialTransportFactory(hosts::SerialTarget{device, settings}).make_transport();
}

class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

TEST_F(SerialLine, CarriesBytesBothWaysAndBreakKeepsInputInOrder) {
  PtyPair pair;
  DeviceEnd device(pair.device());
  RunHarness run(run_on(pair.port()));
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  // Every byte value passes unchanged: the line is raw.
  std::string all;
  // Includes 0x03, 0x0D and 0x11, which a line not in raw mode could act on or change.
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  run.type(all);
  EXPECT_EQ(device.read(256), all);
  run.type("before\r");
  run.send(command::Break{});
  run.type("after\r");
  run.send(command::RawInput{"raw"});
  run.send(command::Resize{{200, 50}});
  // 7 bytes, 6 and 3 make 16: neither the break nor the resize adds any, and the raw input follows
  // the typed one.
  EXPECT_EQ(device.read(16), "before\rafter\rraw");
  device.write("reply\r\n");
  EXPECT_TRUE(run.shows("reply\r\n"));
  run.send(command::Close{});
  auto r = run.result(2s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(run.count<event::Error>(), 0u);
}

TEST_F(SerialLine, LoginPromptScriptThroughTheEngine) {
  // The script's pty is not raw, so its terminal layer turns the typed carriage return into the
  // newline that `read` waits for. Echo is off, so text on the screen comes from the script
  // itself. The last sleep keeps the line up while the engine is closed.
  PtyPair pair(
      "printf 'router login: '; read -r user; printf 'Password: '; read -r pass;"
      " printf 'Welcome %s\\r\\n' \"$user\"; read -r cmd; printf 'ran %s\\r\\n' \"$cmd\"; sleep 5\n");
  terminal::TerminalEngine engine(std::make_shared<SerialTransportFactory>(hosts::SerialTarget{pair.port(), {}}));
  // Looks through all text so far, so each wait has to name words that only the next answer
  // brings.
  auto shows = [&](std::string_view text) {
    return terminal::testing::pump_until(
        engine, [&] { return terminal::testing::all_text(engine).find(text) != std::string::npos; }, 10s);
  };
  ASSERT_TRUE(shows("router login:")) << terminal::testing::all_text(engine);
  engine.write_input("admin\r");
  ASSERT_TRUE(shows("Password:")) << terminal::testing::all_text(engine);
  engine.write_input("secret\r");
  ASSERT_TRUE(shows("Welcome admin")) << terminal::testing::all_text(engine);
  engine.write_input("show version\r");
  ASSERT_TRUE(shows("ran show version")) << terminal::testing::all_text(engine);
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 5s));
}

TEST_F(SerialLine, APortThatGoesAwayEndsWithOneError) {
  PtyPair pair;
  RunHarness run(run_on(pair.port()));
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  pair.pull_out();
  auto r = run.result(5s);
  ASSERT_TRUE(r);
  // The run itself returns success: it had connected, so the loss is told by an event alone.
  EXPECT_TRUE(*r);
  // The harness collects events on a thread of its own: the run may return before it.
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Error>() == 1; }));
  for (const auto& e : run.events()) {
    if (auto* err = std::get_if<event::Error>(&e)) {
      // Only the start is compared, as the loss may be told with or without the system's error
      // behind it.
      EXPECT_TRUE(err->text.starts_with("The serial port " + pair.port() + " is gone")) << err->text;
    }
  }
  run.type("nobody hears this");
  EXPECT_EQ(run.count<event::Error>(), 1u);
}

TEST_F(SerialLine, SilenceIsNoEventAndCloseEndsSoon) {
  PtyPair pair;
  RunHarness run(run_on(pair.port()));
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  std::this_thread::sleep_for(600ms);  // a while of silence, in which no event may come
  // Connected is the one event: a read that times out sends nothing.
  EXPECT_EQ(run.events().size(), 1u);
  auto [reply, answer] = terminal::make_reply<terminal::ExecReply>();
  // A serial line runs no commands: handle() passes over Exec, and its reply end is destroyed with
  // the command, which ends the wait without an answer.
  run.send(command::Exec{"uname", std::move(reply)});
  EXPECT_FALSE(answer.recv_until(std::chrono::steady_clock::now() + 2s));  // closed unanswered
  run.drop_commands();
  ASSERT_TRUE(run.result(2s));
  EXPECT_EQ(run.events().size(), 1u);
}

// Voluntary and forced switches of every thread of this process but the caller's.
long other_threads_switches() {
  // The entries of /proc/self/task are named by thread id, so the caller's own is left out by
  // name.
  const std::string own = std::to_string(::gettid());
  long sum = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == own) continue;
    std::ifstream status(task.path() / "status");
    // Matches both rows, voluntary_ctxt_switches and nonvoluntary_ctxt_switches, and adds the
    // number after the colon; a thread that has gone gives no rows.
    for (std::string row; std::getline(status, row);)
      if (row.find("ctxt_switches:") != std::string::npos) sum += std::stol(row.substr(row.find(':') + 1));
  }
  return sum;
}

// Whether every thread of this process but the caller's sleeps in the kernel.
bool other_threads_sleep() {
  const std::string own = std::to_string(::gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == own) continue;
    if (!testsupport::thread_sleeps(static_cast<pid_t>(std::stol(task.path().filename())))) return false;
  }
  return true;
}

// A quiet line wakes neither the reader nor the command loop; a command and the
// device's bytes still reach through at once.
TEST_F(SerialLine, AQuietLineWakesNoThread) {
  PtyPair pair;
  DeviceEnd device(pair.device());
  RunHarness run(run_on(pair.port()));
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  // Start-up has to settle first, or its switches would count as wakes of the quiet line.
  ASSERT_TRUE(testsupport::wait_until(other_threads_sleep, 5s));
  const long before = other_threads_switches();
  std::this_thread::sleep_for(1s);  // quiet is the absence of wakes over a while
  // Three switches are allowed for noise; a wait that woke every 100 ms would add about ten in
  // this second.
  EXPECT_LE(other_threads_switches() - before, 3) << "a thread woke on a timer";
  run.type("ping\r");
  EXPECT_EQ(device.read(5), "ping\r");
  device.write("pong");
  EXPECT_TRUE(run.shows("pong"));
}

TEST_F(SerialLine, ALargeBurstArrivesInOrderInBoundedChunks) {
  PtyPair pair;
  DeviceEnd device(pair.device());
  RunHarness run(run_on(pair.port()));
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  std::string burst;
  // Repeats a to z, so index 26 is 'a' again and a lost or swapped stretch shows in the
  // comparison.
  for (int i = 0; i < 20000; ++i) burst.push_back(char('a' + i % 26));
  device.write(burst);
  // Waits for at least the full size, so that surplus bytes would fail the comparison instead of
  // the wait.
  ASSERT_TRUE(run.wait_for([&] { return run.output().size() >= burst.size(); }));
  EXPECT_EQ(run.output(), burst);
  for (const auto& e : run.events()) {
    if (auto* o = std::get_if<event::Output>(&e)) {
      EXPECT_LE(o->bytes.size(), terminal::kReadChunk);
    }
  }
}

TEST_F(SerialLine, OpenFailuresEndTheRunBeforeConnected) {
  RunHarness run(run_on("/dev/ttyUSB-none"));
  auto r = run.result(2s);
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text, "Couldn’t find the serial port /dev/ttyUSB-none");
  // The failure is the run's result; no event goes out, since Connected is sent only after the
  // port is open.
  EXPECT_EQ(run.events().size(), 0u);

  PtyPair pair;
  // `first` has to live on and hold the port while `second` tries it.
  RunHarness first(run_on(pair.port()));
  ASSERT_TRUE(first.wait_for([&] { return first.count<event::Connected>() == 1; }));
  RunHarness second(run_on(pair.port()));
  auto busy = second.result(2s);
  ASSERT_TRUE(busy && !*busy);
  EXPECT_EQ(busy->error().text, "The serial port " + pair.port() + " is in use by another tab or program");
}

}  // namespace
}  // namespace korvane::serial

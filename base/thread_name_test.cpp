/*
 * Checks both names a thread carries after set_thread_name, and that the kernel forms of a list of
 * roles stay apart once cut. The first test needs a real thread and reads the names back; the
 * second calls kernel_thread_name alone.
 */
#include "base/thread_name.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/testing/thread_name.h"

namespace korvane::base {
namespace {

TEST(ThreadName, PrefixedAndCutToKernelLimit) {
  std::string short_name, long_name, full_name;
  // Runs on a thread of its own so that the test runner's thread keeps its name. The join comes
  // before the locals are read, so no lock is needed.
  std::thread([&] {
    set_thread_name("activate");
    short_name = testing::current_thread_name();
    // Naming the same thread again replaces both names.
    set_thread_name("terminal-transport");
    long_name = testing::current_thread_name();
    full_name = testing::current_thread_full_name();
  }).join();
  EXPECT_EQ(short_name, "korvane-activat");
  EXPECT_EQ(long_name, "korvane-termina");
  EXPECT_EQ(full_name, "korvane-terminal-transport");
}

TEST(ThreadName, EveryRoleKeepsADistinctKernelName) {
  const char* roles[] = {"activate",
                         "analytics",
                         "assistant",
                         "assistant-run",
                         "background",
                         "cli",
                         "cli-sftp",
                         "connection-test",
                         "dock",
                         "forward",
                         "hotkey",
                         "keychain",
                         "keychain-watch",
                         "manifest",
                         "promotions",
                         "pty-reader",
                         "serial-reader",
                         "sftp",
                         "ssh-command-bridge",
                         "sync",
                         "terminal-parser",
                         "terminal-recording",
                         "terminal-transport",
                         "update"};
  // A role whose first seven bytes match another's fails at the insert and needs a short form.
  // Short forms are cut too: "kc-watch" ends as "korvane-kc-watc", still apart from
  // "korvane-keychai".
  std::set<std::string> seen;
  for (const char* role : roles) {
    const std::string name = kernel_thread_name(role);
    EXPECT_LE(name.size(), 15u) << role;
    EXPECT_TRUE(name.starts_with("korvane-")) << role;
    EXPECT_TRUE(seen.insert(name).second) << role << " reads like another role: " << name;
  }
  EXPECT_EQ(kernel_thread_name("terminal-parser"), "korvane-vtparse");
  EXPECT_EQ(kernel_thread_name("terminal-recording"), "korvane-termrec");
  EXPECT_EQ(kernel_thread_name("assistant-run"), "korvane-ai-run");
}

}  // namespace
}  // namespace korvane::base

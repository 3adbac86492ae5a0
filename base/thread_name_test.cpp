#include "base/thread_name.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::base {
namespace {

TEST(ThreadName, PrefixedAndCutToKernelLimit) {
  std::string short_name, long_name;
  std::thread([&] {
    set_thread_name("activate");
    short_name = current_thread_name();
    set_thread_name("terminal-transport");
    long_name = current_thread_name();
  }).join();
  EXPECT_EQ(short_name, "korvane-activat");
  EXPECT_EQ(long_name, "korvane-termina");
}

}  // namespace
}  // namespace korvane::base

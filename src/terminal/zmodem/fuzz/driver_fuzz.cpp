// libFuzzer target for the ZMODEM driver of a terminal session: a script of frames
// (frame_script.h) as the other end's output, with time passing between chunks. The
// first byte picks the user's answer to the chooser. Downloads land in a folder of this
// process, which must hold nothing afterwards but plain files directly in it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "terminal/zmodem/driver.h"
#include "terminal/zmodem/fuzz/frame_script.h"
#include "testsupport/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane::terminal::zmodem;

fs::path g_root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fs::temp_directory_path() / ("korvane-zmodem-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(g_root / "down");
  std::ofstream(g_root / "up.bin", std::ios::binary) << std::string(3000, 'u');
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t answer = data[0];
  const auto chunks = fuzzing::Script({data + 1, size - 1}).build();
  const fs::path folder = g_root / "down";
  {
    auto now = Clock::time_point{} + std::chrono::hours(1);
    Driver driver;
    if (answer & 0x80) driver.control(control::PrepareUpload{{g_root / "up.bin"}}, now);
    auto take = [&](Output out) {
      if (!out.choose) return;
      control::Chosen chosen;
      switch (answer % 4) {
        case 0: chosen.choice = control::Download{folder}; break;
        case 1: chosen.choice = control::Upload{{g_root / "up.bin", g_root / "missing"}}; break;
        case 2: chosen.choice = control::Dismissed{}; break;
        default: driver.control(control::Cancel{}, now); return;
      }
      driver.control(chosen, now);
      if (answer & 0x40) driver.control(control::Cancel{}, now);
    };
    for (const auto& chunk : chunks) {
      if (chunk.wait_100ms) {
        now += std::chrono::milliseconds(100) * chunk.wait_100ms;
        if (auto due = driver.deadline(); due && *due <= now) take(driver.tick(now));
      }
      take(driver.feed(chunk.bytes, now, !(answer & 0x20)));
    }
    now += std::chrono::seconds(700);
    for (int i = 0; i < 20 && driver.deadline(); ++i) {
      take(driver.tick(now));
      now += std::chrono::seconds(6);
    }
    if (answer & 0x10) take(driver.connection_ended());
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink());
    fs::remove(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(g_root))
    FUZZ_CHECK(entry.path() == folder || entry.path() == g_root / "up.bin");
  return 0;
}

#include "terminal/pages_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/testing/pages_ahead_idle.h"
#include "vt/page_helper.h"
#include "vt/row_store.h"
#include "vt/testing/test_terminal.h"

namespace korvane::vt {
namespace {

using testing::Vt;

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

PageHelper::Block map_block(size_t pages) {
  void* p = mmap(nullptr, pages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  return {static_cast<char*>(p), pages * kPage};
}

// Which pages of the block are backed; empty when it is no longer mapped.
std::vector<bool> resident(PageHelper::Block b) {
  std::vector<unsigned char> in(b.bytes / kPage);
  if (mincore(b.base, b.bytes, in.data()) != 0) return {};
  std::vector<bool> out;
  for (unsigned char c : in) out.push_back((c & 1) != 0);
  return out;
}

size_t count(const std::vector<bool>& pages, size_t from = 0) {
  size_t n = 0;
  for (size_t i = from; i < pages.size(); ++i) n += pages[i] ? 1 : 0;
  return n;
}

// The helper as the terminals' layer installs it; a process that may run on one processor only
// has none.
PageHelper& helper() {
  terminal::pages_ahead::install();
  return *page_helper();
}

bool have_helper() {
  static const bool have = [] {
    terminal::pages_ahead::install();
    if (!page_helper()) return false;
    const int probe = 0;
    const PageHelper::Block b = map_block(1);
    const bool asked = helper().request(&probe, b, 0);
    terminal::pages_ahead::testing::wait_idle();
    munmap(b.base, b.bytes);
    return asked;
  }();
  return have;
}

// The helper only takes pages: what the owner wrote stays, and the pages before the start asked are
// left alone.
TEST(PagesAhead, TakesThePagesAskedAndChangesNoByte) {
  if (!have_helper()) GTEST_SKIP() << "no helper on one processor";
  const int owner = 0;
  const PageHelper::Block b = map_block(64);
  b.base[0] = 'a';
  b.base[10 * kPage + 5] = 'b';
  ASSERT_TRUE(helper().request(&owner, b, 2 * kPage));
  terminal::pages_ahead::testing::wait_idle();
  const std::vector<bool> pages = resident(b);
  ASSERT_EQ(pages.size(), 64u);
  EXPECT_TRUE(pages[0]);
  EXPECT_FALSE(pages[1]);
  EXPECT_EQ(count(pages, 2), 62u);
  EXPECT_EQ(b.base[0], 'a');
  EXPECT_EQ(b.base[10 * kPage + 5], 'b');
  EXPECT_EQ(b.base[20 * kPage], 0);
  EXPECT_EQ(helper().release(&owner), nullptr);  // nothing of it is left with the helper
  munmap(b.base, b.bytes);
}

// An owner that goes while the helper takes its block's pages leaves the block to the helper, which
// unmaps it; one whose request waits behind another's has it dropped, and unmaps its block itself.
TEST(PagesAhead, AnOwnerThatGoesLeavesNothingBehind) {
  if (!have_helper()) GTEST_SKIP() << "no helper on one processor";
  const int busy = 0;
  const int waiting = 0;
  const PageHelper::Block large = map_block(32768);  // long enough to be caught at work
  const PageHelper::Block small = map_block(16);
  ASSERT_TRUE(helper().request(&busy, large, 0));
  ASSERT_TRUE(helper().request(&waiting, small, 0));
  for (auto start = std::chrono::steady_clock::now(); !resident(large)[0];) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the helper never began";
    std::this_thread::yield();
  }
  EXPECT_EQ(helper().release(&waiting), nullptr);
  EXPECT_EQ(helper().release(&busy), large.base);
  terminal::pages_ahead::testing::wait_idle();
  EXPECT_TRUE(resident(large).empty()) << "the helper kept the block of an owner gone";
  EXPECT_EQ(count(resident(small)), 0u) << "a dropped request was carried out";
  munmap(small.base, small.bytes);
}

long mapped_pages() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages;
}

// Stores that go while the helper takes their newest chunk's pages give every chunk back, that one
// through the helper, and leave the memory of the store beside them alone.
TEST(PagesAhead, StoresClosedWhileTheirChunkTakesPagesGiveAllBack) {
  if (!have_helper()) GTEST_SKIP() << "no helper on one processor";
  RowStore beside(64);
  std::vector<char*> kept;
  long before = 0;
  for (int round = 0; round < 40; ++round) {
    if (round == 1) before = mapped_pages();  // after the first round has warmed the heap
    {
      RowStore store(64);
      const size_t bytes = RowStore::kMaxPackedBytes;
      char* last = static_cast<char*>(store.allocate_packed(bytes));
      for (;;) {
        char* p = static_cast<char*>(store.allocate_packed(bytes));
        std::fill(p, p + bytes, 'x');
        const bool new_chunk = size_t(p - last) > bytes + 64;  // not the next block of the same chunk
        last = p;
        if (new_chunk) break;
      }
      // The chunk's second page is the helper's first: once it is there, the helper is at work.
      const PageHelper::Block second{reinterpret_cast<char*>(uintptr_t(last) & ~uintptr_t(kPage - 1)) + kPage, kPage};
      for (auto start = std::chrono::steady_clock::now(); count(resident(second)) == 0;) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the helper never began";
      }
    }
    char* p = static_cast<char*>(beside.allocate_packed(1000));
    std::fill(p, p + 1000, char('a' + round));
    kept.push_back(p);
  }
  terminal::pages_ahead::testing::wait_idle();
  EXPECT_LT(mapped_pages() - before, 256) << "pages of closed stores kept";
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(std::string(kept[i], 1000), std::string(1000, char('a' + i))) << "block " << i;
  }
}

// Terminals come and go and change their scrollback while it fills, each time as a new chunk of it
// may be taking its pages: every line kept reads as written, and a chunk unmapped twice or read after
// it went shows (at once under the address sanitizer, or as another terminal's lost lines).
TEST(PagesAhead, TerminalsThatComeAndGoWhileTheirScrollbackFillsKeepTheirLines) {
  struct Case {
    const char* name;
    void (*change)(Vt&);
  } cases[] = {
      {"closed", nullptr},
      {"cleared", [](Vt& vt) { vt.feed("\x1b[3J"); }},
      {"shrunk", [](Vt& vt) { set_scrollback(vt, 700); }},
      {"narrowed and widened",
       [](Vt& vt) {
         vt.term.resize(150, 5);
         vt.term.resize(200, 5);
       }},
  };
  terminal::pages_ahead::install();
  auto line = [](int i) { return std::to_string(i) + std::string(size_t(120 + i % 70), char('a' + i % 26)); };
  Config config;
  config.scrollback_lines = 4000;
  // A terminal kept open beside the others, whose lines must not move.
  Vt beside(200, 5, config);
  int beside_fed = 0;
  for (int round = 0; round < 8; ++round) {
    for (const Case& c : cases) {
      Vt vt(200, 5, config);
      int fed = 0;
      auto feed = [&](Vt& v, int& n, int lines) {
        std::string out;
        for (int end = n + lines; n < end; ++n) out += line(n) + "\r\n";
        v.feed(out);
      };
      // Past the first chunk of packed lines (about 1,600 of these) and into the next.
      feed(vt, fed, 1700 + 37 * round);
      feed(beside, beside_fed, 97);
      if (c.change == nullptr) continue;
      c.change(vt);
      feed(vt, fed, 1800);
      const int oldest = -vt.term.history_size();
      const int newest = vt.term.cursor().point.line - 1;
      for (int l : {oldest, (oldest + newest) / 2, newest}) {
        EXPECT_EQ(vt.row(l), line(fed - 1 - (newest - l))) << c.name << ", round " << round << ", line " << l;
      }
    }
  }
  const int newest = beside.term.cursor().point.line - 1;
  for (int l = newest; l >= -beside.term.history_size(); --l) {
    ASSERT_EQ(beside.row(l), line(beside_fed - 1 - (newest - l))) << "line " << l;
  }
}

// The process ends at once while the helper takes pages, with a terminal destroyed in static
// destruction after its chunk was asked for: no hang, no fault, no leak reported.
TEST(PagesAhead, TheProgramExitsWhileTheHelperWorks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static const int owner = 0;
        terminal::pages_ahead::install();
        if (PageHelper* h = page_helper()) h->request(&owner, map_block(16384), 0);
        static Vt vt(200, 5);
        for (int i = 0; i < 2000; ++i) vt.feed(std::string(150, 'x') + "\r\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane::vt

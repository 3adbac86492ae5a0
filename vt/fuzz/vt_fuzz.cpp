// libFuzzer target for the parser and the terminal state: any bytes, fed in chunks, with resizes,
// scrolling and selections in between. Checks that nothing grows past its cap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vt/processor.h"
#include "vt/raw_parser.h"
#include "vt/terminal.h"
#include "vt/testing/terminal_watch.h"

namespace {

using namespace korvane::vt;

// Keeps a hash of the replies, so two terminals fed the same bytes can be compared.
class Sink : public Listener {
 public:
  // Requests are answered from fixed constants, so two sinks differ only when the requests or
  // written text do.
  void send_event(Event e) override {
    if (auto* c = std::get_if<event::ColorRequest>(&e)) add(c->format({1, 2, 3}));
    if (auto* s = std::get_if<event::TextAreaSizeRequest>(&e)) add(s->format({24, 80, 8, 16}));
    if (auto* w = std::get_if<event::PtyWrite>(&e)) add(w->text);
  }
  // 64-bit FNV-1a: the result depends on byte order, but not on where one reply ends and the next
  // begins.
  uint64_t replies = 14695981039346656037ull;

 private:
  void add(std::string_view s) {
    for (char c : s) replies = (replies ^ uint8_t(c)) * 1099511628211ull;
  }
};

// Unlike assert, this stays active under NDEBUG, and libFuzzer records the abort as a crash.
#define check(cond)                                                               \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

void check_invariants(const Terminal& t, const Processor& p) {
  check(testing::sync_bytes(p) <= Processor::kMaxSyncBytes);
  check(t.history_size() <= int(t.config().scrollback_lines));
  check(t.display_offset() >= 0 && t.display_offset() <= t.history_size());
  Cursor c = t.cursor();
  Margins m = testing::margins(t);
  // The first margin must lie strictly before the last, except on a single line, where 0 < 0 + 1
  // lets both be 0.
  check(0 <= m.top && m.top < m.bottom + (t.screen_lines() == 1) && m.bottom < t.screen_lines());
  check(0 <= m.left && m.left < m.right + (t.columns() == 1) && m.right < t.columns());
  check(c.point.line >= 0 && c.point.line < t.screen_lines());
  check(c.point.column >= 0 && c.point.column < t.columns());
  for (int l = t.topmost_line(); l <= t.bottommost_line(); ++l) {
    const Row& r = t.row(l);
    check(int(r.cells.size()) == t.columns());
    // Row::extra_for compacts orphans only once the list reaches max(cells, 8), so a 4-column row
    // may hold 8 entries though at most 4 are in use.
    check(r.extras.size() <= std::max<size_t>(r.cells.size(), 8) + 1);
    // Indices are one-based with 0 for none, so an index equal to the size is still valid.
    for (const Cell& cell : r.cells) check(cell.extra <= r.extras.size());
    for (size_t i = 0; i < r.extras.size(); ++i) check(r.extras[i].zero_width.size() <= Terminal::kMaxZeroWidthPerCell);
  }
  if (auto range = t.selection_range()) {
    check(range->start.line >= t.topmost_line() && range->end.line <= t.bottommost_line());
  }
}

// A terminal fed the same bytes in small pieces ends in the same state: the parser resumes anywhere.
void check_same(const Terminal& a, const Terminal& b) {
  // Sizes and history come first, because the loop below uses a's lines and columns to index b.
  check(a.columns() == b.columns() && a.screen_lines() == b.screen_lines());
  check(a.history_size() == b.history_size());
  check(a.cursor().point == b.cursor().point && a.cursor().pending_wrap == b.cursor().pending_wrap);
  check(a.mode() == b.mode());
  check(testing::margins(a) == testing::margins(b));
  for (int l = a.topmost_line(); l <= a.bottommost_line(); ++l) {
    const Row& ra = a.row(l);
    const Row& rb = b.row(l);
    for (size_t c = 0; c < ra.cells.size(); ++c) {
      const Cell& x = ra.cells[c];
      const Cell& y = rb.cells[c];
      check(x.ch == y.ch && x.fg == y.fg && x.bg == y.bg && x.flags == y.flags);
      Point p{l, int(c)};
      check(a.underline_color(p) == b.underline_color(p));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Sink sink;
  Sink split_sink;
  Config config;
  config.scrollback_lines = 200;
  Terminal term(config, 2 + data[0] % 60, 1 + data[1] % 30, &sink);
  Processor proc;
  Terminal split(config, 2 + data[0] % 60, 1 + data[1] % 30, &split_sink);
  Processor split_proc;
  RawParser raw([](const Params&, std::span<const uint8_t>, bool, uint8_t f) { return f == 'l'; },
                [](std::string_view, bool) {});
  size_t i = 2;
  while (i < size) {
    // The top two bits choose the operation and the low six the length of a feed: 0x45 is case 1
    // with 1 + 5 * 7 = 36 bytes, cut to what is left.
    uint8_t op = data[i++];
    size_t n = std::min<size_t>(size - i, 1 + (op & 0x3f) * 7);
    switch (op >> 6) {
      case 0:
      case 1:
        proc.feed(term, data + i, n);
        for (size_t done = 0, k = 0; done < n; ++k) {
          // The input itself sizes these pieces of 1 to 8 bytes, so a failing input splits the
          // same way when replayed; the modulo keeps the index in range.
          size_t piece = std::min<size_t>(n - done, 1 + (data[(i + k) % size] & 7));
          split_proc.feed(split, data + i + done, piece);
          done += piece;
        }
        for (size_t done = 0; done < n;) done += raw.advance(data + i + done, n - done);
        i += n;
        // During a synchronized update a processor may hold bytes back, so the terminals are
        // compared only when neither has one open.
        if (!proc.sync_active() && !split_proc.sync_active()) {
          check_same(term, split);
          check(sink.replies == split_sink.replies);
        }
        break;
      case 2:
        // With too few bytes left the operation is skipped, and the next byte is read as a new
        // operation.
        if (i + 1 < size) {
          term.resize(1 + data[i] % 90, 1 + data[i + 1] % 40);
          split.resize(1 + data[i] % 90, 1 + data[i + 1] % 40);
          i += 2;
        }
        break;
      default:
        if (i + 3 < size) {
          term.scroll_display(int(int8_t(data[i])));
          split.scroll_display(int(int8_t(data[i])));
          // One byte serves three uses: 0xC1 gives kind 1, side 1 and, through bit 6, the
          // stop_sync below. The start line runs from -39 to 39 and the column from 0 to 99, so
          // the start may lie outside the grid.
          Selection s{SelectionKind(data[i + 1] % 4),
                      {{int(int8_t(data[i + 2])) % 40, data[i + 3] % 100}, Side(data[i + 1] >> 7)},
                      {{term.cursor().point.line, term.cursor().point.column}, Side::Right}};
          term.set_selection(s);
          (void)term.selection_to_string();
          if (data[i + 1] & 0x40) {
            proc.stop_sync(term);
            split_proc.stop_sync(split);
          }
          i += 4;
        }
        break;
    }
    check_invariants(term, proc);
  }
  return 0;
}

/*
 * Turns clicks, cursor motions and marquee drags into a set of selected keys plus a cursor and an
 * anchor. Keys are looked up as row indexes, the new range is worked out on those indexes, and the
 * result is stored back as key text, so the state holds no index that new rows could make stale.
 * move_cursor only picks a target row and hands it to update_selection, so motions and clicks
 * share one set of rules. The two marquee functions compute numbers without touching a Selection;
 * marquee_rows gives its range and pointer row in the form select_row_range takes.
 */
#include "explorer/selection.h"

#include <algorithm>
#include <cmath>

namespace korvane::explorer {

namespace {

constexpr std::string_view kParent = "..";

// Linear search from the top, so a key listed twice resolves to its first row.
std::optional<std::size_t> index_of(const RowKeys& rows, std::string_view key) {
  const auto it = std::find(rows.begin(), rows.end(), key);
  if (it == rows.end()) return std::nullopt;
  return static_cast<std::size_t>(it - rows.begin());
}

// The room the keys rows[first..last] take, the parent row left out.
std::size_t key_bytes(const RowKeys& rows, std::size_t first, std::size_t last) {
  std::size_t bytes = 0;
  for (std::size_t k = first; k <= last && k < rows.size(); ++k)
    if (rows[k] != kParent) bytes += rows[k].size();
  return bytes;
}

NameSet only(std::string_view key) {
  if (key == kParent) return {};
  return {key};
}

}  // namespace

void update_selection(Selection& s, std::string_view key, SelectMode mode, const RowKeys& rows) {
  const auto i = index_of(rows, key);
  // A key that is not listed leaves the set, cursor and anchor as they were.
  if (!i) return;
  switch (mode) {
    case SelectMode::Plain:
      s.selected = only(key);
      s.anchor = std::string(key);
      break;
    case SelectMode::Toggle:
      // The erase doubles as the membership test: only a key that was not there to remove is
      // inserted.
      if (key != kParent && !s.selected.erase(key)) s.selected.insert(key);
      s.anchor = std::string(key);
      break;
    default: {
      // A range starts at the anchor, else the cursor, else the clicked key itself. With anchor
      // r2, a range to r5 and then one to r1 leaves r1 and r2, since both start from r2.
      const std::string start(s.anchor ? *s.anchor : (s.cursor ? std::string_view(*s.cursor) : key));
      if (const auto j = index_of(rows, start)) {
        // The old set goes first, so that a range over many rows is never held twice.
        s.selected.clear();
        s.selected.reserve(std::max(*i, *j) - std::min(*i, *j) + 1,
                           key_bytes(rows, std::min(*i, *j), std::max(*i, *j)));
        for (std::size_t k = std::min(*i, *j); k <= std::max(*i, *j); ++k)
          if (rows[k] != kParent) s.selected.insert(rows[k]);
      } else {
        // The start is no longer listed, so just the clicked row is selected. The anchor still
        // keeps the old text and works again if that row comes back.
        s.selected = only(key);
      }
      s.anchor = start;
      break;
    }
  }
  // Set last, because a range without an anchor reads the old cursor as its start.
  s.cursor = std::string(key);
}

std::optional<std::size_t> move_cursor(Selection& s, CursorMotion motion, std::size_t page, bool extend,
                                       const RowKeys& rows) {
  if (rows.empty()) return std::nullopt;
  const std::size_t last = rows.size() - 1;
  page = std::max<std::size_t>(page, 1);
  const bool backwards = motion == CursorMotion::Previous || motion == CursorMotion::PageUp;
  std::size_t t = 0;
  const auto at = s.cursor ? index_of(rows, *s.cursor) : std::nullopt;
  if (motion == CursorMotion::First) {
    t = 0;
  } else if (motion == CursorMotion::Last) {
    t = last;
  } else if (at) {
    const std::size_t from = *at;
    switch (motion) {
      case CursorMotion::Previous: t = from == 0 ? 0 : from - 1; break;
      case CursorMotion::Next: t = std::min(from + 1, last); break;
      // The comparison guards an unsigned subtraction: row 3 with a page of 5 gives 0 instead of
      // wrapping round.
      case CursorMotion::PageUp: t = from > page ? from - page : 0; break;
      default: t = std::min(from + page, last); break;
    }
  } else {
    t = backwards ? last : 0;
  }
  update_selection(s, rows[t], extend ? SelectMode::Range : SelectMode::Plain, rows);
  return t;
}

std::optional<float> marquee_scroll_step(float y, float top, float bottom) {
  constexpr float kZone = 16, kSlowest = 12, kGain = 52, kRamp = 96;
  // In a list from 100 to 400 the lower zone begins at 384. A pointer at 432 is 48 into the ramp
  // of 96, so the step is 12 + 52 * 0.5 = 38.
  if (y > bottom - kZone) return kSlowest + kGain * std::min((y - (bottom - kZone)) / kRamp, 1.0f);
  if (y < top + kZone) return -(kSlowest + kGain * std::min(((top + kZone) - y) / kRamp, 1.0f));
  return std::nullopt;
}

MarqueeRows marquee_rows(double start, double current, double row_height, std::size_t rows) {
  // Written as a negation so that a NaN height is turned away too.
  if (rows == 0 || !(row_height > 0)) return {};
  const double total = double(rows) * row_height;
  const double low = std::min(start, current), high = std::max(start, current);
  const auto row_at = [&](double y) {
    // The clamp to zero comes before the cast, since converting a negative double to an unsigned
    // type is undefined.
    return std::min(std::size_t(std::floor(std::max(y, 0.0) / row_height)), rows - 1);
  };
  MarqueeRows out;
  // The half pixel keeps a pointer on the last row's bottom edge inside that row.
  if (high >= 0 && low < total) {
    const std::size_t first = row_at(low), last = row_at(std::min(high, total - 0.5));
    if (first <= last) out.range = std::pair(first, last);
  }
  out.pointer_row = row_at(current);
  return out;
}

void select_row_range(Selection& s, const Selection* base, std::optional<std::pair<std::size_t, std::size_t>> range,
                      std::optional<std::size_t> cursor_index, const RowKeys& rows) {
  // Starting from a copy of the base on each call lets rows drop out again when the marquee
  // shrinks.
  NameSet set = base ? base->selected : NameSet{};
  if (range)
    for (std::size_t k = range->first; k <= range->second && k < rows.size(); ++k)
      if (rows[k] != kParent) set.insert(rows[k]);
  s.selected = std::move(set);
  if (cursor_index && *cursor_index < rows.size()) {
    s.cursor = std::string(rows[*cursor_index]);
    s.anchor = std::string(rows[*cursor_index]);
  }
}

void select_all(Selection& s, const RowKeys& rows) {
  s.selected.clear();
  // The row count includes the parent row, so it may be one more than needed; the byte count
  // leaves it out.
  s.selected.reserve(rows.size(), rows.empty() ? 0 : key_bytes(rows, 0, rows.size() - 1));
  for (const auto& key : rows)
    if (key != kParent) s.selected.insert(key);
}

void retain_if_shown(Selection& s, const std::function<bool(std::string_view)>& shown) {
  if (s.empty()) return;
  s.selected.erase_if([&](std::string_view key) { return !shown(key); });
  if (s.cursor && !shown(*s.cursor)) s.cursor.reset();
  // Once the anchor is gone, the next range starts at the cursor, or at the clicked row if that
  // went too.
  if (s.anchor && !shown(*s.anchor)) s.anchor.reset();
}

}  // namespace korvane::explorer

#pragma once

// The selection of a list of rows known by key texts: clicks (plain, toggle, range),
// cursor motions, the marquee's ranges, select all, and what survives new rows. `rows`
// is always the list of row keys in display order. The parent row ".." may be the
// cursor or the anchor but is never selected.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "explorer/name_set.h"

namespace korvane::explorer {

enum class SelectMode : std::uint8_t { Plain = 0, Toggle = 1, Range = 2 };
enum class CursorMotion : std::uint8_t { Previous = 0, Next = 1, PageUp = 2, PageDown = 3, First = 4, Last = 5 };

// The row keys in display order, as views of the rows' names made for one call: a folder of
// many rows copies none of them.
using RowKeys = std::vector<std::string_view>;

struct Selection {
  std::optional<std::string> cursor;
  std::optional<std::string> anchor;
  NameSet selected;

  bool empty() const { return !cursor && !anchor && selected.empty(); }
};

void update_selection(Selection& s, std::string_view key, SelectMode mode, const RowKeys& rows);
// Moves the cursor and selects the row reached; its index, none for no rows.
std::optional<std::size_t> move_cursor(Selection& s, CursorMotion motion, std::size_t page, bool extend,
                                       const RowKeys& rows);
// The marquee's rule: `base`'s set plus the rows first..last; the cursor and anchor move
// to `cursor_index` when it is given and names a row.
void select_row_range(Selection& s, const Selection* base, std::optional<std::pair<std::size_t, std::size_t>> range,
                      std::optional<std::size_t> cursor_index, const RowKeys& rows);
// How far a marquee scrolls the list per tick (pixels, negative: up) with its pointer at
// height `y` over a list from `top` to `bottom`: within 16 pixels of an edge or past it,
// faster the farther in; none elsewhere.
std::optional<float> marquee_scroll_step(float y, float top, float bottom);
// What a marquee from height `start` to height `current` (both from the top of row 0,
// past scrolling) spans over `rows` rows of `row_height`: the rows its height meets, if
// any, and the row under the pointer, or the nearest one above or below the rows.
struct MarqueeRows {
  std::optional<std::pair<std::size_t, std::size_t>> range;
  std::optional<std::size_t> pointer_row;  // none without rows
  bool operator==(const MarqueeRows&) const = default;
};
MarqueeRows marquee_rows(double start, double current, double row_height, std::size_t rows);
void select_all(Selection& s, const RowKeys& rows);
// Keeps of the selection, cursor and anchor only the keys of rows that show, by a test of
// whether a row shows a key: a caller answers it without a list of every key.
void retain_if_shown(Selection& s, const std::function<bool(std::string_view)>& shown);

}  // namespace korvane::explorer

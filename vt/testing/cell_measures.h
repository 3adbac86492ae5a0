#pragma once

// What the tests and benches read of a terminal beside its cells: the bytes the grid's rows
// hold.

#include <cstddef>

#include "vt/cell.h"
#include "vt/grid.h"
#include "vt/row_cells.h"

namespace korvane::vt {

struct GridMemory {
  static std::size_t bytes(const RowCells& cells) {
    if (const auto* p = cells.packed_) return RowCells::packed_bytes(p->count, p->narrow, p->looks, p->extras);
    return cells.cells_.capacity() * sizeof(Cell);
  }
  static std::size_t extra_room(const RowExtras& extras) { return extras.list_ ? extras.list_->capacity() : 0; }
  static std::size_t bytes(const Grid& grid) {
    std::size_t n = grid.ring_.size() * sizeof(Row);  // the ring's room for rows to come is not counted
    for (const Row& r : grid.ring_) n += bytes(r.cells) + extra_room(r.extras) * sizeof(CellExtra);
    return n;
  }
};

namespace testing {

inline std::size_t memory_bytes(const Grid& grid) {
  return GridMemory::bytes(grid);
}

}  // namespace testing
}  // namespace korvane::vt

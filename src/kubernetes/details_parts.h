#pragma once

// What the details view's pages share: the log choices the actions check, the tones of a
// status badge, and the plain pieces its pages are built from.

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/badge.h"

class QFrame;
class QLabel;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace korvane::kubernetes {

inline constexpr std::array<std::uint32_t, 5> kTails{100, 500, 1000, 5000, 10000};
inline constexpr std::array<std::string_view, 5> kSinces{"5m", "15m", "1h", "6h", "24h"};

shared::BadgeVariant badge_variant(std::uint8_t tone);
// A page that scrolls up and down, without a frame.
QScrollArea* scroll_page(QWidget* parent);
// A fresh column in `scroll`, the old one gone.
QVBoxLayout* fresh_column(QScrollArea* scroll, double gap_rem);
// Muted, wrapped plain text in the kit's `size`.
QLabel* note_label(const QString& text, std::string_view size, QWidget* parent);
// The line between two rows of a box, the box's border colour.
QFrame* row_divider(QWidget* parent);

}  // namespace korvane::kubernetes

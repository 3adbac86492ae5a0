#pragma once

#include <QString>

#include "shared/kit_style.h"

namespace korvane::shared {

// The style rules of the kit's widgets for one theme snapshot. Widgets opt in through
// dynamic properties ("kitButton", "kitText", ...), so plain Qt widgets keep the app's
// base rules.
QString kit_sheet(const KitStyle& style);

}  // namespace korvane::shared

#pragma once

#include "base/text.h"

namespace korvane::vt {

using base::append_utf8;

}  // namespace korvane::vt

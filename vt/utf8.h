#pragma once

#include "base/unicode.h"

namespace korvane::vt {

using base::append_utf8;

}  // namespace korvane::vt

#pragma once

// Languages without a grammar, highlighted one line at a time: ini-style settings files and
// diffs. Each line is styled from its own text alone, so an edit restyles only its line.

#include "shared/syntax/span.h"

#include <string_view>

namespace korvane::syntax {

enum class LineLanguage { Ini, Diff };

Spans ini_line_spans(std::u16string_view line);
Spans diff_line_spans(std::u16string_view line);
Spans line_spans(LineLanguage language, std::u16string_view line);

}  // namespace korvane::syntax

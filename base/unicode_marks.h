#pragma once

// Combining marks, the one Unicode category beyond letters and digits that names use.

namespace korvane::base {

// A combining mark (Mn, Mc): the vowel signs of Indic scripts, decomposed accents.
bool is_unicode_combining_mark(char32_t c);

}  // namespace korvane::base

#pragma once

// Text of files that Windows programs write without naming their encoding (saved sessions,
// their INI files): the first bytes pick UTF-16, else the text is UTF-8 when valid, else
// GB18030. Malformed sequences become U+FFFD; it never fails and always gives valid UTF-8.

#include <string>
#include <string_view>

namespace korvane::base {

// EF BB BF: UTF-8 without the mark. FF FE / FE FF: UTF-16LE / BE without the mark. Without
// a mark, a non-zero byte then a zero byte is UTF-16LE, a zero byte then a non-zero one
// UTF-16BE. Otherwise UTF-8 when the whole input is valid, else GB18030.
std::string decode_session_text(std::string_view bytes);

}  // namespace korvane::base

#pragma once

// Bytes of a file to editor text and back, in the form they came: encoding,
// UTF-8 byte-order mark and line endings. A file is text when no zero byte is
// near its start and it is UTF-8, or a legacy encoding that a detector guesses
// and that survives a round trip byte for byte.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssh/error.h"

namespace korvane::ssh::sftp {

struct TextFormat {
  std::string encoding = "UTF-8";  // the Encoding Standard's name
  bool bom = false;
  bool crlf = false;
  bool mixed_line_endings = false;
  bool operator==(const TextFormat&) const = default;
};

struct DecodedText {
  std::string text;  // UTF-8
  TextFormat format;
};

struct Unencodable {
  std::string encoding;
  char32_t character = 0;
  bool operator==(const Unencodable&) const = default;
};

// NotText (a TextOpenError) when the bytes are not text by the rules above.
Result<DecodedText> decode_text(std::vector<std::uint8_t> bytes);
// The decoded text and the encoding's name, or nullopt when none can be told.
std::optional<std::pair<std::string, std::string>> detect_text_encoding(std::string_view bytes);
std::expected<std::vector<std::uint8_t>, Unencodable> encode_for_save(std::string_view text, const TextFormat& format);
// The text in `encoding` without any replacement, or the first character it can't hold.
std::expected<std::string, char32_t> encode_without_replacement(std::string_view encoding, std::string_view text);

}  // namespace korvane::ssh::sftp

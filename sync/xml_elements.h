#pragma once

// An XML answer (an S3 listing, an error document) as a flat list of its elements, in the
// order they end: children before their parent. Names are local (a prefix up to the first
// ":" is dropped; the namespace is not looked at); an element's text is its character data
// after its last child, trimmed. Empty elements ("<c/>") make no record.
//
// The reader is libexpat. A document with a document type is refused, so no entity of a
// server's is ever declared or expanded; the five predefined entities and character
// references resolve.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_error.h"

namespace korvane::sync {

struct ElementRecord {
  std::string parent;  // empty for the root
  std::string name;
  std::string text;
  bool operator==(const ElementRecord&) const = default;
};

// `io` "an unreadable answer: " and the fault for malformed XML or text that is not UTF-8.
std::expected<std::vector<ElementRecord>, SyncFormatError> read_xml_elements(std::string_view text);

}  // namespace korvane::sync

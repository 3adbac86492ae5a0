#include "sync/xml_elements.h"

#include <expat.h>

#include <memory>

namespace korvane::sync {

namespace {

struct Open {
  std::string name;
  std::string outer_text;  // the parent's text, given back when this element was empty
};

struct Walk {
  XML_Parser parser = nullptr;
  std::vector<Open> stack;
  std::string text;
  std::vector<ElementRecord> records;
  std::string refused;
};

std::string local_name(const XML_Char* name) {
  const std::string_view full = name;
  const std::size_t colon = full.find(':');
  return std::string(colon == std::string_view::npos ? full : full.substr(colon + 1));
}

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

void on_start(void* data, const XML_Char* name, const XML_Char**) {
  auto& walk = *static_cast<Walk*>(data);
  walk.stack.push_back(Open{local_name(name), std::move(walk.text)});
  walk.text.clear();
}

void on_end(void* data, const XML_Char*) {
  auto& walk = *static_cast<Walk*>(data);
  Open open = std::move(walk.stack.back());
  walk.stack.pop_back();
  // The end of an empty element ("<c/>") has no bytes of its own. Such an element makes no
  // record and leaves its parent's text as it was.
  if (XML_GetCurrentByteCount(walk.parser) == 0) {
    walk.text = std::move(open.outer_text);
    return;
  }
  const std::string parent = walk.stack.empty() ? std::string() : walk.stack.back().name;
  walk.records.push_back(ElementRecord{parent, std::move(open.name), trimmed(walk.text)});
  walk.text.clear();
}

void on_text(void* data, const XML_Char* text, int length) {
  static_cast<Walk*>(data)->text.append(text, static_cast<std::size_t>(length));
}

void refuse(Walk& walk, std::string why) {
  if (walk.refused.empty()) walk.refused = std::move(why);
  XML_StopParser(walk.parser, XML_FALSE);
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  refuse(*static_cast<Walk*>(data), "a document type is not accepted");
}

void on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                           const XML_Char*, const XML_Char*) {
  refuse(*static_cast<Walk*>(data), "an entity declaration is not accepted");
}

SyncFormatError unreadable(std::string why) {
  return SyncFormatError::io("an unreadable answer: " + why);
}

}  // namespace

std::expected<std::vector<ElementRecord>, SyncFormatError> read_xml_elements(std::string_view text) {
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                                        XML_ParserFree);
  if (!parser) return std::unexpected(unreadable("out of memory"));
  Walk walk;
  walk.parser = parser.get();
  XML_SetUserData(parser.get(), &walk);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  XML_SetEntityDeclHandler(parser.get(), on_entity_declaration);
  const auto status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (!walk.refused.empty()) return std::unexpected(unreadable(walk.refused));
  if (status != XML_STATUS_OK) {
    return std::unexpected(unreadable(std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                                      std::to_string(XML_GetCurrentLineNumber(parser.get())) + " column " +
                                      std::to_string(XML_GetCurrentColumnNumber(parser.get()))));
  }
  return std::move(walk.records);
}

}  // namespace korvane::sync

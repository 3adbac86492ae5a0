/*
 * Runs the parser with a Handler made for each call, which passes sequences to the two callbacks.
 */
#include "vt/raw_parser.h"

#include <utility>

namespace korvane::vt {

RawParser::RawParser(CsiCallback csi, OscCallback osc) : csi_(std::move(csi)), osc_(std::move(osc)) {}

size_t RawParser::advance(const uint8_t* data, size_t len) {
  Handler h{this};
  return parser_.advance(h, data, len);
}

}  // namespace korvane::vt

#pragma once

// For tests and fuzz targets: a reply as the host's `gzip | base64` prints it after the
// gzip marker line, 76 columns a line, so the reader's decoding is what they reach.

#include <zlib.h>

#include <string>
#include <string_view>

#include "base/base64.h"
#include "kubernetes/query.h"

namespace korvane::kubernetes {

inline std::string gzip_bytes(std::string_view data) {
  z_stream s{};
  deflateInit2(&s, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline std::string gzipped_output(std::string_view inner) {
  const std::string b64 = base::base64_encode(gzip_bytes(inner));
  std::string out(kGzipMarkerLine);
  for (std::size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\n";
  return out;
}

}  // namespace korvane::kubernetes

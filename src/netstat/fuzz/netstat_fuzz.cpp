// libFuzzer target for the Network panel's reader: any bytes (invalid UTF-8 replaced) as
// the socket listing, whole and cut at the transport's cap, then filtered as the panel does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "netstat/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  for (const bool cut : {false, true}) {
    const auto listing = netstat::read_socket_output(terminal::ExecOutput{text, cut});
    const auto* snapshot = std::get_if<netstat::SocketSnapshot>(&listing);
    if (!snapshot) continue;
    const auto label = [](netstat::SocketState state) { return std::string(netstat::canonical_state_name(state)); };
    for (const char* query : {"", "1", "a"}) {
      netstat::SocketFilter filter;
      filter.query = query;
      (void)netstat::matching_sockets(*snapshot, filter, label);
    }
  }
  return 0;
}

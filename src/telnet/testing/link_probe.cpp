// A program of the telnet library alone: the test over its shared libraries shows what
// telnet's link closure brings in.

#include "telnet/transport.h"

int main() {
  korvane::telnet::TelnetTransport transport({});
  return transport.make_transport() ? 0 : 1;
}

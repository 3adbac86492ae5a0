#include "hosts/model/endpoint.h"

#include <fmt/format.h>

namespace korvane::hosts {
namespace {

char parity_letter(Parity p) {
  switch (p) {
    case Parity::Odd: return 'O';
    case Parity::Even: return 'E';
    case Parity::None: break;
  }
  return 'N';
}

std::string listening_side(const Forward& f) {
  if (f.bind_host == "127.0.0.1") return std::to_string(f.bind_port);
  return format_address_port(f.bind_host, f.bind_port);
}

}  // namespace

std::string format_host_endpoint(const Host& h) {
  if (const auto* serial = std::get_if<SerialSettings>(&h.protocol))
    return fmt::format("{} \u00b7 {} {}{}{}", h.address, serial->baud, serial->data_bits, parity_letter(serial->parity),
                       serial->stop_bits);
  if (h.is_telnet()) return fmt::format("{}:{}", h.address, h.port);
  return fmt::format("{}@{}:{}", h.username, h.address, h.port);
}

std::string format_address_port(std::string_view address, std::uint16_t port) {
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", address, port);
  return fmt::format("{}:{}", address, port);
}

std::string forward_summary(const Forward& f) {
  std::string listen = listening_side(f);
  if (f.kind == ForwardKind::Dynamic || !f.target) return "SOCKS " + listen;
  std::string target = format_address_port(f.target->host, f.target->port);
  if (f.kind == ForwardKind::Local) return listen + " \u2192 " + target;
  return listen + " \u2190 " + target;
}

std::string forward_label(const Forward& f) {
  return f.name.empty() ? forward_summary(f) : f.name;
}

ForwardDraft forward_input(const Forward& f) {
  return ForwardDraft{f.target, f.bind_host, f.bind_port, f.host_id, f.name, f.kind, f.auto_start};
}

}  // namespace korvane::hosts

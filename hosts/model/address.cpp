#include "hosts/model/address.h"

#include <arpa/inet.h>

#include <string>

#include "base/unicode.h"
#include "base/unicode_marks.h"

namespace korvane::hosts {
namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view strip_brackets(std::string_view s) {
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

bool strict_ipv4(std::string_view s, int* first = nullptr) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i] - '0');
      if (value > 255) return false;
      ++i;
    }
    size_t len = i - start;
    if (len == 0 || len > 3 || (len > 1 && s[start] == '0')) return false;
    if (parts == 0 && first) *first = value;
    ++parts;
    if (parts < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

// The C parser stops at a NUL, so "::1\0anything" would read as "::1".
bool parse_ipv6(std::string_view s, in6_addr& addr) {
  if (s.find('\0') != std::string_view::npos) return false;
  const std::string copy(s);
  return inet_pton(AF_INET6, copy.c_str(), &addr) == 1;
}

bool ipv6(std::string_view s) {
  in6_addr addr{};
  return parse_ipv6(s, addr);
}

bool ipv4(std::string_view s) {
  if (s.find('\0') != std::string_view::npos) return false;
  const std::string copy(s);
  in_addr addr{};
  return inet_pton(AF_INET, copy.c_str(), &addr) == 1;
}

// Beyond ASCII a label may hold letters, digits and combining marks of any script (an
// international name, passed on as ssh passes it); never white space, format or control
// characters, or another dot.
bool international_char(std::string_view s, size_t& i) {
  auto c = base::decode_utf8(s, i);
  return c && (base::is_unicode_letter_or_number(*c) || base::is_unicode_combining_mark(*c));
}

bool host_name(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char c = s[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      ++i;
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (ok)
      ++i;
    else if (static_cast<unsigned char>(c) >= 0x80)
      ok = international_char(s, i);
    if (!ok || (label == 0 && c == '-')) return false;
    label += i - at;
    if (label > 63) return false;
  }
  return true;
}

bool zone_name(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool is_ip_literal(std::string_view address) {
  auto s = strip_brackets(trim(address));
  return ipv4(s) || ipv6(s);
}

bool is_loopback_host(std::string_view address) {
  auto s = strip_brackets(trim(address));
  if (s.size() == 9) {
    std::string lower(s);
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "localhost") return true;
  }
  int first = -1;
  if (strict_ipv4(s, &first)) return first == 127;
  in6_addr addr{};
  return parse_ipv6(s, addr) && IN6_IS_ADDR_LOOPBACK(&addr);
}

bool is_valid_host_address(std::string_view address) {
  if (address.empty()) return false;
  std::string_view inner = strip_brackets(address);
  bool bracketed = inner.size() != address.size();
  if (inner.find(':') != std::string_view::npos) {
    auto pct = inner.find('%');
    if (pct != std::string_view::npos) {
      if (!zone_name(inner.substr(pct + 1))) return false;
      inner = inner.substr(0, pct);
    }
    return ipv6(inner);
  }
  if (bracketed) return false;
  return host_name(inner);  // dotted IPv4 addresses are host names by these rules too
}

std::string bare_host_address(std::string_view address) {
  const std::string_view inner = strip_brackets(address);
  if (inner.size() != address.size() && inner.find(':') != std::string_view::npos) return std::string(inner);
  return std::string(address);
}

}  // namespace korvane::hosts

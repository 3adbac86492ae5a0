/*
 * Reads an http or https address into its scheme, its host and the full text to send, or refuses
 * it. parse_http_url cleans the input, cuts it into scheme, userinfo, host, port and the rest, and
 * hands the host to parsed_host, which chooses between a bracketed IPv6 address, an IPv4 address
 * and a name. The pieces are then joined again from their normalised forms, so the returned host
 * and the host inside the text agree. Nothing is kept between calls, and a refused host or port
 * refuses the whole address.
 */
#include "sync/http_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/hex.h"
#include "base/ip_text.h"
#include "sync/domain_ascii.h"

namespace korvane::sync {
namespace {

using base::hex_digit;

constexpr char kHex[] = "0123456789ABCDEF";

bool is_c0_or_space(unsigned char c) {
  return c <= 0x20;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The input with its leading and trailing controls and spaces cut and every tab and line
// break taken out.
std::string cleaned(std::string_view text) {
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands. In "a%b.example" the
    // "b." is no pair, so the sign stays and forbidden_in_domain then refuses the host.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool forbidden_in_domain(unsigned char c) {
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return c < 0x20 || c == 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, octal after a leading 0, hex after 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  // An empty part is no number, which refuses "1..2", but "0x" with nothing after it reads as 0.
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t n = 0;
  for (char c : part) {
    const int digit = hex_digit(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (n > 0xffffffffULL) n = 0x100000000ULL;  // out of range either way; no overflow
  }
  return n;
}

// The list is never empty: a text without a dot is its own single part, so callers may take
// parts.back(). "1.2.3.4." gives five parts, the last one empty.
std::vector<std::string_view> dot_parts(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// The Standard's test: a name whose last part is a number is meant as an IPv4 address.
bool ends_in_a_number(std::vector<std::string_view> parts) {
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  const std::string_view last = parts.back();
  // Digits alone decide here, even where they form no valid number: "1.09" counts as an IPv4
  // address, and ipv4_host then refuses it because 9 is no octal digit.
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) return true;
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x';
}

std::optional<std::string> ipv4_host(std::vector<std::string_view> parts) {
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier parts leave. "0x7f.1" has two parts, so the
  // limit is 1 << 24 and the value is 1 + (127 << 24), which is 127.0.0.1.
  const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t value = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
  return base::ipv4_text({static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// Whether the whole text holds only characters an IPv6 address is written with. This is
// checked first because inet_pton would stop at a NUL and read "::1" out of "::1\0zz.evil".
bool ipv6_characters(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return hex_digit(c) >= 0 || c == ':' || c == '.'; });
}

// Expects text to begin with "[", as parsed_host has checked. Writing the address again from its
// 16 bytes gives one spelling: "0:0:0:0:0:0:0:1" and "::1" both come out as "::1".
std::optional<std::string> ipv6_host(std::string_view text) {
  if (text.size() < 3 || text.back() != ']') return std::nullopt;
  const std::string inside(text.substr(1, text.size() - 2));
  if (!ipv6_characters(inside)) return std::nullopt;
  std::array<std::uint8_t, 16> address{};
  if (::inet_pton(AF_INET6, inside.c_str(), address.data()) != 1) return std::nullopt;
  return base::ipv6_text(address);
}

std::optional<std::string> parsed_host(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') return ipv6_host(text);
  // A name past ASCII, typed or percent-encoded, goes out in its ASCII form; bytes that
  // are not UTF-8 and names IDNA refuses are refused.
  auto domain = domain_to_ascii(percent_decoded(text));
  if (!domain) return std::nullopt;
  // Tested after decoding and conversion, so a "/" that arrived as "%2F" is caught too.
  if (std::ranges::any_of(*domain, [](char c) { return forbidden_in_domain(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  const auto parts = dot_parts(*domain);
  if (ends_in_a_number(parts)) return ipv4_host(parts);
  return domain;
}

bool valid_port(std::string_view port) {
  if (port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return false;
  return port.empty() || std::stoul(std::string(port)) <= 65535;
}

// Path, query and fragment: spaces, controls, quotes, angle brackets and bytes past ASCII
// percent-encoded, "\" read as "/" in the path; everything else kept.
std::string encoded_rest(std::string_view rest) {
  std::string out;
  bool in_path = true;
  for (char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    // The first "?" or "#" ends the path for good, so a later backslash is kept. "%" is not
    // encoded, so "%20" does not become "%2520".
    if (ch == '?' || ch == '#') in_path = false;
    if (in_path && ch == '\\') {
      out += '/';
    } else if (c <= 0x20 || c >= 0x7f || ch == '"' || ch == '<' || ch == '>' || ch == '`') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// The text before the first ":", in lower case; empty without one.
std::string scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(text.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), lower);
  return scheme;
}

}  // namespace

bool names_http_scheme(std::string_view text) {
  const std::string scheme = scheme_of(cleaned(text));
  return scheme == "http" || scheme == "https";
}

std::optional<HttpUrl> parse_http_url(std::string_view input) {
  const std::string text = cleaned(input);
  const auto colon = text.find(':');
  std::string scheme = scheme_of(text);
  // A text without a colon gives an empty scheme and stops here, so colon + 1 below starts from a
  // real position.
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const auto authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view after = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
  std::string userinfo;
  // The last "@" divides, so "u@v@h" has the host "h"; the sign itself stays with the userinfo.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = encoded_rest(authority.substr(0, at + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  const auto close = authority.rfind(']');
  // Only a colon after the closing bracket starts a port; those in "[::1]" belong to the address.
  if (const auto last_colon = authority.rfind(':');
      last_colon != std::string_view::npos && (close == std::string_view::npos || last_colon > close)) {
    port = authority.substr(last_colon + 1);
    authority = authority.substr(0, last_colon);
  }
  auto host = parsed_host(authority);
  if (!host || !valid_port(port)) return std::nullopt;
  // A colon marks an IPv6 address because forbidden_in_domain refuses one in a name.
  const bool v6 = host->find(':') != std::string::npos;
  std::string whole = scheme + "://" + userinfo + (v6 ? "[" + *host + "]" : *host);
  if (!port.empty()) whole += ":" + std::string(port);
  whole += encoded_rest(after);
  return HttpUrl{std::move(scheme), std::move(*host), std::move(whole)};
}

}  // namespace korvane::sync

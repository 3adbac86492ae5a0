#include "sync/s3_signing.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "base/digest.h"

namespace korvane::sync {

namespace {

constexpr std::string_view kSignedHeaders = "host;x-amz-content-sha256;x-amz-date";

std::string_view as_text(const HmacSha256& mac) {
  return {reinterpret_cast<const char*>(mac.data()), mac.size()};
}

std::string two_digits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string s3_escape(std::string_view text, bool keep_slash) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
    if (plain) {
      out.push_back(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 15]);
  }
  return out;
}

HmacSha256 hmac_sha256(std::string_view key, std::string_view data) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  HmacSha256 mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  sodium_memzero(&state, sizeof state);
  return mac;
}

std::string amz_date(std::uint64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{duration_cast<sys_seconds::duration>(std::chrono::seconds(static_cast<std::int64_t>(seconds)))};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  const auto year = static_cast<unsigned>(static_cast<int>(date.year()));
  return two_digits(year / 100) + two_digits(year % 100) + two_digits(static_cast<unsigned>(date.month())) +
         two_digits(static_cast<unsigned>(date.day())) + "T" + two_digits(static_cast<unsigned>(time.hours().count())) +
         two_digits(static_cast<unsigned>(time.minutes().count())) +
         two_digits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

S3Address s3_address(const S3Endpoint& endpoint, std::string_view key, bool has_key, const QueryParams& query) {
  S3Address address;
  const std::string key_part = has_key ? "/" + s3_escape(key, true) : std::string();
  if (endpoint.path_style) {
    address.host = endpoint.host;
    address.path = endpoint.base_path + "/" + s3_escape(endpoint.bucket, false) + key_part;
  } else {
    address.host = endpoint.bucket + "." + endpoint.host;
    address.path = endpoint.base_path + (has_key ? key_part : "/");
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, value] : query) pairs.emplace_back(s3_escape(name, false), s3_escape(value, false));
  std::ranges::sort(pairs);
  for (const auto& [name, value] : pairs) {
    if (!address.query.empty()) address.query.push_back('&');
    address.query += name + "=" + value;
  }
  address.url = endpoint.scheme + "://" + address.host + address.path;
  if (!address.query.empty()) address.url += "?" + address.query;
  return address;
}

std::string s3_authorization(std::string_view method, const S3Address& address, std::string_view payload_hash,
                             std::string_view date, const S3Credentials& credentials) {
  const std::string canonical = std::string(method) + "\n" + address.path + "\n" + address.query +
                                "\nhost:" + address.host + "\nx-amz-content-sha256:" + std::string(payload_hash) +
                                "\nx-amz-date:" + std::string(date) + "\n\n" + std::string(kSignedHeaders) + "\n" +
                                std::string(payload_hash);
  const std::string_view stamp = date.substr(0, 8);
  const std::string scope = std::string(stamp) + "/" + credentials.region + "/s3/aws4_request";
  const std::string to_sign =
      "AWS4-HMAC-SHA256\n" + std::string(date) + "\n" + scope + "\n" + base::sha256_hex(canonical);
  base::SecretString first_key("AWS4");
  first_key.append(credentials.secret_key.view());
  HmacSha256 key = hmac_sha256(first_key.view(), stamp);
  for (const std::string_view step :
       {std::string_view(credentials.region), std::string_view("s3"), std::string_view("aws4_request")}) {
    HmacSha256 next = hmac_sha256(as_text(key), step);
    key = next;
    base::secure_zero(next.data(), next.size());
  }
  const HmacSha256 signature = hmac_sha256(as_text(key), to_sign);
  base::secure_zero(key.data(), key.size());
  return "AWS4-HMAC-SHA256 Credential=" + credentials.access_key + "/" + scope +
         ", SignedHeaders=" + std::string(kSignedHeaders) + ", Signature=" + base::hex_lower(signature);
}

}  // namespace korvane::sync

#pragma once

// How an S3 request is addressed and signed (Signature Version 4, header form, service
// "s3"). The path and query that go on the wire are the very texts that are signed. Only
// host, x-amz-content-sha256 and x-amz-date are signed; a write's if-match or
// if-none-match is sent beside them unsigned. Every request carries its body's hash.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure.h"

namespace korvane::sync {

using HmacSha256 = std::array<std::uint8_t, 32>;

// RFC 3986 unreserved bytes pass; every other byte is "%" and two upper-case hex digits.
std::string s3_escape(std::string_view text, bool keep_slash);
HmacSha256 hmac_sha256(std::string_view key, std::string_view data);

// "YYYYMMDDTHHMMSSZ" of seconds since 1970.
std::string amz_date(std::uint64_t seconds);

struct S3Endpoint {
  std::string scheme;     // "http" or "https"
  std::string host;       // with ":port" when the URL names a port other than its scheme's
  std::string base_path;  // the endpoint's path without its trailing "/"
  std::string bucket;
  bool path_style = false;
};

struct S3Address {
  std::string host;   // as signed and sent
  std::string path;   // canonical path
  std::string query;  // canonical query
  std::string url;
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// `key` empty for a bucket-level request (a listing).
S3Address s3_address(const S3Endpoint& endpoint, std::string_view key, bool has_key, const QueryParams& query);

struct S3Credentials {
  std::string region;
  std::string access_key;
  base::SecretString secret_key;
};

// The Authorization value for a request made at `date` ("YYYYMMDDTHHMMSSZ").
std::string s3_authorization(std::string_view method, const S3Address& address, std::string_view payload_hash,
                             std::string_view date, const S3Credentials& credentials);

}  // namespace korvane::sync

#include "sync/s3_error.h"

#include "sync/http_client.h"
#include "sync/xml_elements.h"

namespace korvane::sync {

namespace {

std::string labelled(std::string_view label, long status, std::string_view message) {
  if (!message.empty()) return std::string(label) + ": " + std::string(message);
  return std::string(label) + " (HTTP " + std::to_string(status) + ")";
}

}  // namespace

S3ErrorText parse_s3_error(std::string_view body) {
  S3ErrorText text;
  const auto records = read_xml_elements(body);
  if (!records) return text;
  for (const auto& record : *records) {
    if (record.parent != "Error") continue;
    if (record.name == "Code") text.code = record.text;
    if (record.name == "Message") text.message = record.text;
  }
  return text;
}

SyncFormatError map_s3_error(long status, std::string_view code, std::string_view message) {
  if (code == "SlowDown" || code == "InternalError" || code == "ServiceUnavailable") {
    return SyncFormatError::unavailable(labelled(code, status, message));
  }
  if (code == "NoSuchKey") return SyncFormatError::plain(SyncErrorCase::not_found);
  if (code == "NoSuchBucket") return SyncFormatError::io(labelled("no such bucket", status, message));
  if (code == "AccessDenied" || code == "AccountProblem" || code == "InvalidAccessKeyId" ||
      code == "SignatureDoesNotMatch") {
    return SyncFormatError::plain(SyncErrorCase::unauthorized);
  }
  if (code == "PermanentRedirect" || code == "AuthorizationHeaderMalformed") {
    return SyncFormatError::io(labelled("another address or region", status, message));
  }
  if (code == "PreconditionFailed" || code == "ConditionalRequestConflict") {
    return SyncFormatError::plain(SyncErrorCase::changed);
  }
  if (const auto plain = status_case(status)) return SyncFormatError::plain(*plain);
  if (status == 429 || (status >= 500 && status <= 599)) {
    return SyncFormatError::unavailable(labelled("unavailable", status, message));
  }
  if (!code.empty()) return SyncFormatError::io(labelled(code, status, message));
  return SyncFormatError::io("HTTP " + std::to_string(status));
}

}  // namespace korvane::sync

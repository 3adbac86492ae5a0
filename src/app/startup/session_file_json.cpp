#include "app/startup/session_file_json.h"

#include <optional>

namespace korvane::startup {
namespace {

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_kind(value) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view name, std::string_view expected) {
  return "unknown variant `" + std::string(name) + "`, expected " + std::string(expected);
}

std::expected<std::string, std::string> read_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<SessionOutcome, std::string> read_error_reason(const Json& reason) {
  constexpr std::string_view kReasons = "`missing` or `failed`";
  if (reason.is_string()) {
    const auto name = reason.get<std::string>();
    if (name == "missing") return SessionMissing{};
    if (name == "failed") return std::unexpected(invalid_type(reason, "newtype variant"));
    return std::unexpected(unknown_variant(name, kReasons));
  }
  if (!reason.is_object() || reason.size() != 1) return std::unexpected(invalid_type(reason, "enum SessionFileError"));
  const std::string name = reason.begin().key();
  const Json& inner = reason.begin().value();
  if (name == "missing") {
    if (!inner.is_null()) return std::unexpected(invalid_type(inner, "unit variant"));
    return SessionMissing{};
  }
  if (name == "failed") {
    auto text = read_string(inner);
    if (!text) return std::unexpected(text.error());
    return SessionFailed{*text};
  }
  return std::unexpected(unknown_variant(name, kReasons));
}

std::expected<SessionFile, std::string> from_parts(const Json* path, const Json* text) {
  if (!path) return std::unexpected(missing_field("path"));
  if (!text) return std::unexpected(missing_field("text"));
  auto path_text = read_string(*path);
  if (!path_text) return std::unexpected(path_text.error());
  auto outcome = read_session_outcome(*text);
  if (!outcome) return std::unexpected(outcome.error());
  return SessionFile{*path_text, *outcome};
}

}  // namespace

Json session_file_to_json(const SessionFile& file) {
  Json text;
  if (const auto* content = std::get_if<std::string>(&file.text)) {
    text["Ok"] = *content;
  } else if (std::holds_alternative<SessionMissing>(file.text)) {
    text["Err"] = "missing";
  } else {
    text["Err"]["failed"] = std::get<SessionFailed>(file.text).reason;
  }
  Json out;
  out["path"] = file.path;
  out["text"] = std::move(text);
  return out;
}

std::expected<SessionOutcome, std::string> read_session_outcome(const Json& value) {
  constexpr std::string_view kVariants = "`Ok` or `Err`";
  if (value.is_string()) {
    const auto name = value.get<std::string>();
    if (name == "Ok" || name == "Err") return std::unexpected("invalid type: unit variant, expected newtype variant");
    return std::unexpected(unknown_variant(name, kVariants));
  }
  if (!value.is_object() || value.size() != 1) return std::unexpected(invalid_type(value, "enum Result"));
  const std::string name = value.begin().key();
  const Json& inner = value.begin().value();
  if (name == "Ok") {
    auto text = read_string(inner);
    if (!text) return std::unexpected(text.error());
    return SessionOutcome{*text};
  }
  if (name == "Err") return read_error_reason(inner);
  return std::unexpected(unknown_variant(name, kVariants));
}

std::expected<SessionFile, std::string> deserialize_session_file(const Json& value) {
  if (value.is_array()) {
    if (value.size() < 2)
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct SessionFile with 2 elements");
    auto file = from_parts(&value[0], &value[1]);
    if (file && value.size() > 2)
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected 2 elements in sequence");
    return file;
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct SessionFile"));
  // Members are read in their order, so a bad value is reported before a missing one.
  std::optional<std::string> path;
  std::optional<SessionOutcome> text;
  for (const auto& [name, member] : value.items()) {
    if (name == "path") {
      auto read = read_string(member);
      if (!read) return std::unexpected(read.error());
      path = std::move(*read);
    } else if (name == "text") {
      auto read = read_session_outcome(member);
      if (!read) return std::unexpected(read.error());
      text = std::move(*read);
    }
  }
  if (!path) return std::unexpected(missing_field("path"));
  if (!text) return std::unexpected(missing_field("text"));
  return SessionFile{std::move(*path), std::move(*text)};
}

}  // namespace korvane::startup

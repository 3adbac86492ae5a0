#pragma once

// A YAML draft read back into JSON: one document, plain scalars resolved by YAML 1.2's
// core schema (so "yes" and "0123" quoted or not behave as kubectl's reader would not
// guess), and no anchors, aliases or merge keys, which have no single JSON form.

#include <expected>
#include <string>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

// The error is a text in the interface language, with the line and column where it holds.
std::expected<Json, std::string> read_yaml_document(std::string_view text);

}  // namespace korvane::kubernetes

#pragma once

// A secret form's key path field and whether what it holds is kept only for the session: a test
// types a path and checks what a save keeps.

#include "host_store/secret_fields.h"

namespace korvane::host {

struct SecretFieldsWatch {
  static shared::TextInput* key_path_input(const SecretFields& fields) { return fields.key_path_; }
  static bool temporary(const SecretFields& fields) { return fields.temporary_; }
};

namespace testing {

inline shared::TextInput* key_path_input(const SecretFields& fields) {
  return SecretFieldsWatch::key_path_input(fields);
}

inline bool temporary(const SecretFields& fields) {
  return SecretFieldsWatch::temporary(fields);
}

}  // namespace testing
}  // namespace korvane::host

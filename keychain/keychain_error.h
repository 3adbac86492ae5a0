#pragma once

// The failures of the system keychain as the program tells them apart, read from
// libsecret's and D-Bus's errors, with the wrapper's own English text of each.

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GError GError;

namespace korvane::keychain {

enum class KeychainOperation : std::uint8_t { Open = 0, Read = 1, Write = 2, Delete = 3 };

struct KeychainError {
  enum class Kind : std::uint8_t {
    StoreFailure,
    NoAccess,
    NotFound,
    BadEncoding,
    BadSecretData,
    BadStoreData,
    TooLong,
    Invalid,
    Ambiguous,
    NoStore,
    Unsupported,
  };
  Kind kind = Kind::StoreFailure;
  std::string detail;                // StoreFailure, NoAccess: the system's text; BadSecretData, BadStoreData,
                                     // Invalid: the detail or reason; Unsupported: the operation
  std::string name;                  // TooLong, Invalid: the attribute
  std::uint32_t limit = 0;           // TooLong
  std::vector<std::string> entries;  // Ambiguous
};

// "Platform failure: ...", "No matching credential found", and so on.
std::string wrapper_text(const KeychainError& error);
// The kind of a libsecret or D-Bus error; takes nothing from `error`.
KeychainError keychain_error_of(const GError* error);

}  // namespace korvane::keychain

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

// An error of one kind with its detail text (the system's text, where it carries one).
KeychainError keychain_error(KeychainError::Kind kind, std::string detail = {});

// A failed operation on an entry: what was tried and why it failed.
struct KeychainFailure {
  KeychainOperation operation = KeychainOperation::Open;
  KeychainError error;
};

// "Platform failure: ...", "No matching credential found", and so on.
std::string wrapper_text(const KeychainError& error);

// Where a failure travels as text (the secret-source interface the SSH code reads), it
// is worded by the describer the program installs once at start, in the user's language;
// until then by the wrapper's own text.
using KeychainDescriber = std::string (*)(KeychainOperation operation, const KeychainError& error);
void set_keychain_describer(KeychainDescriber describer);
std::string failure_text(const KeychainFailure& failure);
// The kind of a libsecret or D-Bus error; takes nothing from `error`.
KeychainError keychain_error_of(const GError* error);

}  // namespace korvane::keychain

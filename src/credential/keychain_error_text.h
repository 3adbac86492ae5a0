#pragma once

// The user's message for a failed operation on the system keychain.

#include <string>

#include "keychain/keychain_error.h"

namespace korvane::credential {

// One message: the operation's text with the reason for the error's kind.
std::string describe_keychain_error(keychain::KeychainOperation operation, keychain::KeychainError error);
// The same message with a reason already worded ("Couldn’t write the system keychain entry: <reason>").
std::string describe_keychain_step(keychain::KeychainOperation operation, const std::string& reason);

// Makes the keychain's failures that travel as text read as describe_keychain_error's
// messages, in the language in effect when they happen.
void install_keychain_texts();

}  // namespace korvane::credential

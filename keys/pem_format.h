#pragma once

#include <expected>
#include <string_view>

#include "keys/openssh_format.h"

namespace korvane::keys {

// PKCS#1 ("RSA PRIVATE KEY", "EC PRIVATE KEY"), PKCS#8 ("PRIVATE KEY") and encrypted
// PKCS#8 ("ENCRYPTED PRIVATE KEY") texts, read by OpenSSL.
bool is_pem_private_key(std::string_view text);
bool is_encrypted_pem(std::string_view text);
std::expected<PrivateKey, DecodeProblem> decode_pem_private_key(std::string_view text,
                                                                std::string_view passphrase = {});

}  // namespace korvane::keys

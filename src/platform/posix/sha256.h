// SHA-256 of a text, for the checksum by which XFCE trusts a launcher.
#pragma once

#include <string>

namespace korvu {

/// The SHA-256 digest of the bytes, as 64 lowercase hexadecimal digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace korvu

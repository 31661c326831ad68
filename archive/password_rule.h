// The one rule for a password a person gives for a new archive or an addition, and the one text
// that refuses it. Reading keeps taking whatever the ciphers take, so older archives still open.
#pragma once

#include <cstddef>

inline constexpr int kPasswordMinimum = 8;
inline constexpr int kPasswordMaximum = 1024;

// True for 8 to 1024 characters.
constexpr bool PasswordLengthAccepted(size_t length) {
    return length >= size_t(kPasswordMinimum) && length <= size_t(kPasswordMaximum);
}

inline constexpr const char* kMsgPasswordLength =
    "Please enter a password. Within 8 and 1,024 characters.";

// What is wrong with a password, one thing at a time, and the words that say it.
#pragma once

#include <string_view>

enum class PasswordProblem { None, TooShort, TooLong, HasNul, Differ };

// The first problem of a password (a NUL byte before its length).
PasswordProblem CheckPassword(std::string_view password);
// The same for a new password typed twice: the first's problem, then whether both agree.
PasswordProblem CheckNewPassword(std::string_view first, std::string_view second);
// One sentence per problem; "" for None.
const char* PasswordProblemText(PasswordProblem problem);
// Keeps the process from being dumped or traced while it holds a password (Linux).
void ProtectPasswordMemory();

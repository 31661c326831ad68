// Each password refusal names the one thing that is wrong.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include "ui/console/password_check.h"

namespace {

TEST(PasswordCheckTest, EachProblemHasItsOwnWords) {
    // The explicit length of 11 keeps the NUL and what follows; built from the literal alone, the
    // string would end after "secret".
    const std::string nul("secret\0pass", 11);
    // The cases fix both the limits and the order of the checks. Lengths 8 and 1024 pass, 7 and
    // 1025 do not. A NUL is reported before a wrong length, as the single NUL byte shows, and a
    // wrong length before a mismatch, as "short" and "other" show.
    const struct {
        std::string first, second;
        PasswordProblem problem;
        std::string text;
    } cases[] = {
        {"secret-pass", "secret-pass", PasswordProblem::None, ""},
        {"12345678", "12345678", PasswordProblem::None, ""},
        {std::string(1024, 'x'), std::string(1024, 'x'), PasswordProblem::None, ""},
        {"short", "short", PasswordProblem::TooShort,
         "The password is too short: it needs 8 to 1,024 characters."},
        {"1234567", "1234567", PasswordProblem::TooShort, "too short"},
        {std::string(1025, 'x'), std::string(1025, 'x'), PasswordProblem::TooLong,
         "The password is too long: it needs 8 to 1,024 characters."},
        {nul, nul, PasswordProblem::HasNul,
         "The password contains a NUL byte, which no password can hold."},
        {std::string("\0", 1), "", PasswordProblem::HasNul, "NUL"},
        {"secret-pass", "secret-past", PasswordProblem::Differ,
         "The passwords you entered do not match."},
        {"short", "other", PasswordProblem::TooShort, "too short"},  // the first thing first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckNewPassword(c.first, c.second), c.problem) << c.first.size();
        const std::string text = PasswordProblemText(c.problem);
        // The expected text may be a fragment, and an empty one is found in any string, so the
        // next check is the one that proves None has no message.
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(text.empty(), c.problem == PasswordProblem::None);
    }
    EXPECT_EQ(CheckPassword("secret-pass"), PasswordProblem::None);
}

}  // namespace

namespace {

TEST(PasswordCheckTest, AProcessHoldingPasswordsCannotBeDumped) {
    // This changes the whole test process, and nothing here sets it back, so tests that run later
    // in it are not dumpable either.
    ProtectPasswordMemory();
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

}  // namespace

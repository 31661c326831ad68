/*
 * Finds the first problem of a password, supplies the sentence that reports it, and can shield the
 * process's memory. CheckNewPassword builds on CheckPassword and compares the two entries only
 * when the first is acceptable, so a bad length is reported before a mismatch.
 */
#include "ui/console/password_check.h"

#include <sys/prctl.h>

#include "app/new_archive_options.h"

PasswordProblem CheckPassword(std::string_view password) {
    if (password.find('\0') != std::string_view::npos)
        return PasswordProblem::HasNul;
    if (PasswordLengthAccepted(password.size()))
        return PasswordProblem::None;
    // The minimum only picks the message here; a rejected length that is not below it counts as
    // too long.
    return password.size() < size_t(kPasswordMinimum) ? PasswordProblem::TooShort
                                                      : PasswordProblem::TooLong;
}

PasswordProblem CheckNewPassword(std::string_view first, std::string_view second) {
    const PasswordProblem problem = CheckPassword(first);
    if (problem != PasswordProblem::None)
        return problem;
    return first == second ? PasswordProblem::None : PasswordProblem::Differ;
}

const char* PasswordProblemText(PasswordProblem problem) {
    // The limits are those of PasswordLengthAccepted: 8 to 1,024 characters.
    switch (problem) {
        case PasswordProblem::None:
            return "";
        case PasswordProblem::TooShort:
            return "The password is too short: it needs 8 to 1,024 characters.";
        case PasswordProblem::TooLong:
            return "The password is too long: it needs 8 to 1,024 characters.";
        case PasswordProblem::HasNul:
            return "The password contains a NUL byte, which no password can hold.";
        case PasswordProblem::Differ:
            return kMsgPasswordsDiffer;
    }
    return "";
}

void ProtectPasswordMemory() {
    // Covers the whole process, but only from this call on, so it belongs before a password is
    // read. Core dumps stop, and a process without the ptrace capability cannot attach.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

#include "app/exit_codes.h"

ExitCode ExitCodeForKind(MessageKind kind) {
    switch (kind) {
        case MessageKind::Note:
            return ExitCode::Success;
        case MessageKind::WrongKey:
        case MessageKind::IncompatibleVersion:
        case MessageKind::UnknownAlgorithm:
            return ExitCode::WrongPassword;
        case MessageKind::PasswordRule:
            return ExitCode::Usage;
        case MessageKind::Damaged:
        case MessageKind::DamageSummary:
            return ExitCode::Damaged;
        case MessageKind::InputOutput:
            return ExitCode::IoError;
        case MessageKind::FormatLimit:
        case MessageKind::NoMemory:
        case MessageKind::NotPacked:
        case MessageKind::SourceChanged:
        case MessageKind::Refused:
            return ExitCode::Failure;
    }
    return ExitCode::Failure;
}

ExitCode ExitCodeForPartial(const PartialOutcome& outcome) {
    return outcome.keptExisting > 0 || outcome.unmatchedNames > 0 || outcome.notPacked > 0
               ? ExitCode::Failure
               : ExitCode::Success;
}

const char* ExitCodeHelp() {
    // The same texts as README.md and the manual page: the install check compares them.
    return "  0  success\n"
           "  1  other failure: a file the archive format cannot hold, an existing archive\n"
           "     not replaced, an existing file kept without a terminal to ask, a name not\n"
           "     in the archive, no memory\n"
           "  2  usage error: bad arguments, a refused or missing password, nothing to do\n"
           "  3  wrong password, or an archive of another version\n"
           "  4  damaged archive: corrupt data, CRC mismatch, unsafe stored names, files and\n"
           "     count that disagree (an add that did not finish)\n"
           "  5  a file, folder or standard output could not be opened, read or written, or\n"
           "     another process is writing the archive\n"
           "  6  cancelled: Ctrl-C, SIGTERM, SIGHUP, or Cancel at the overwrite question\n";
}

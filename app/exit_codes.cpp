#include "app/exit_codes.h"

#include <cstring>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/messages.h"

namespace {

// True when `text` was made from `format`: equal up to the format's first directive.
bool MadeFrom(const std::string& text, const char* format) {
    const char* directive = strchr(format, '%');
    const size_t fixed = directive ? size_t(directive - format) : strlen(format);
    return text.compare(0, fixed, format, fixed) == 0 && (directive || text.size() == fixed);
}

struct MessageRow {
    const char* format;
    ExitCode code;
};

// Longer prefixes first where one format begins like another.
constexpr MessageRow kKinds[] = {
    {kMsgWrongKey, ExitCode::WrongPassword},
    {kMsgIncompatibleVersion, ExitCode::WrongPassword},
    {kMsgUnknownAlgorithm, ExitCode::WrongPassword},
    {kMsgPasswordLength, ExitCode::Usage},
    {kMsgDamagedHeader, ExitCode::Damaged},
    {kMsgDamagedRecord, ExitCode::Damaged},
    {kMsgDamagedData, ExitCode::Damaged},
    {kMsgCorruptData, ExitCode::Damaged},
    {kMsgCorruptDataListing, ExitCode::Damaged},
    {kMsgMissingRecords, ExitCode::Damaged},
    {kMsgBadCrc, ExitCode::Damaged},
    {kMsgBadPosition, ExitCode::Damaged},
    {kMsgUnsafeName, ExitCode::Damaged},
    {kMsgFailedOpenReadArchive, ExitCode::IoError},
    {kMsgFailedOpenReadSource, ExitCode::IoError},
    {kMsgFailedOpenWrite, ExitCode::IoError},
    {kMsgFailedWrite, ExitCode::IoError},
    {kMsgIndexFailed, ExitCode::IoError},
    {kMsgPathTooLong, ExitCode::IoError},
    {kMsgNoMemory, ExitCode::Failure},
};

}  // namespace

ExitCode ExitCodeForMessage(const std::string& text, MessageIcon icon) {
    // The information icon belongs to the wrong-key message alone.
    if (icon == MessageIcon::Information && text == kMsgWrongKey)
        return ExitCode::WrongPassword;
    for (const MessageRow& kind : kKinds) {
        if (MadeFrom(text, kind.format))
            return kind.code;
    }
    return ExitCode::Failure;
}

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
    return "  0  success\n"
           "  1  other failure (a file the archive format cannot hold, an existing file kept\n"
           "     without a terminal to ask, a name not in the archive, no memory)\n"
           "  2  usage error: bad arguments, a refused password, nothing to do\n"
           "  3  wrong password, or an archive of another version\n"
           "  4  damaged archive: corrupt data, CRC mismatch, unsafe stored names, files\n"
           "     and count that disagree (an add that did not finish)\n"
           "  5  a file or folder could not be opened, read or written\n"
           "  6  cancelled (Ctrl-C, SIGTERM, SIGHUP, or Cancel at the overwrite question)\n";
}

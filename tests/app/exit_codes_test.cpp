/*
 * Checks ExitCodeForKind against a table that pairs archive messages with a kind and with the exit
 * status expected for that kind. Only the kind goes into the function; the message is there to
 * name a failing row. Several kinds may share a status, so a status alone does not tell which kind
 * was reported: Damaged and DamageSummary both end as ExitCode::Damaged, while NoMemory,
 * FormatLimit, NotPacked and Refused all end as ExitCode::Failure. The pairs are kept by hand, so
 * a new message is covered only once it has a row.
 */
#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/file_collection.h"
#include "archive/messages.h"

namespace {

// Every message the operations report, with the kind its sites give it: the exit status the
// console's tests (and --help) expect of it. Changing a text changes none of these.
TEST(ExitCodes, EachMessageKindGivesItsStatus) {
    // Rows stand for messages, not kinds, so a kind may repeat: kMsgBadCrc and kMsgUnsafeName both
    // carry Damaged. They are grouped by expected status, and Note is the one kind that expects
    // Success.
    const struct {
        // Printed when the row fails and compared with nothing.
        const char* message;
        MessageKind kind;
        ExitCode code;
    } cases[] = {
        {kMsgWrongKey, MessageKind::WrongKey, ExitCode::WrongPassword},
        {kMsgIncompatibleVersion, MessageKind::IncompatibleVersion, ExitCode::WrongPassword},
        {kMsgUnknownAlgorithm, MessageKind::UnknownAlgorithm, ExitCode::WrongPassword},
        {kMsgPasswordLength, MessageKind::PasswordRule, ExitCode::Usage},
        {kMsgDamagedHeader, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgDamagedRecord, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgDamagedData, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgCorruptData, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgCorruptDataListing, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgMissingRecords, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgBadCrc, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgBadPosition, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgUnsafeName, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgLinkRefused, MessageKind::Damaged, ExitCode::Damaged},
        {kMsgBytesAfterCount, MessageKind::DamageSummary, ExitCode::Damaged},
        {kMsgBytesAfterCountDamaged, MessageKind::DamageSummary, ExitCode::Damaged},
        {kMsgBadFiles, MessageKind::DamageSummary, ExitCode::Damaged},
        {kMsgFailedOpenReadArchive, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgFailedOpenReadSource, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgFailedOpenWrite, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgFailedWrite, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgFailedRead, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgIndexFailed, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgPathTooLong, MessageKind::InputOutput, ExitCode::IoError},
        {kMsgNoMemory, MessageKind::NoMemory, ExitCode::Failure},
        {kMsgSourceTooLarge, MessageKind::FormatLimit, ExitCode::Failure},
        {kMsgArchiveTooLarge, MessageKind::FormatLimit, ExitCode::Failure},
        {kMsgNameTooLong, MessageKind::NotPacked, ExitCode::Failure},
        {kMsgBackslashName, MessageKind::NotPacked, ExitCode::Failure},
        {kMsgArchiveInUse, MessageKind::Refused, ExitCode::Failure},
        {kMsgOnlyOwnArchive, MessageKind::Refused, ExitCode::Failure},
        {kMsgNothingPacked, MessageKind::Refused, ExitCode::Failure},
        {kMsgOwnArchiveSkipped, MessageKind::Note, ExitCode::Success},
        {kMsgRemovedUnfinishedAdd, MessageKind::Note, ExitCode::Success},
        {kMsgFolderLinkSkipped, MessageKind::Note, ExitCode::Success},
        {kMsgFolderLinkRepeated, MessageKind::Note, ExitCode::Success},
        {kMsgSpecialSkipped, MessageKind::Note, ExitCode::Success},
        {kMsgDanglingSkipped, MessageKind::Note, ExitCode::Success},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names every row that fails. For
    // kMsgPasswordLength the call gets PasswordRule and has to return Usage, not the WrongPassword
    // that WrongKey gives.
    for (const auto& c : cases)
        EXPECT_EQ(ExitCodeForKind(c.kind), c.code) << c.message;
}

}  // namespace

#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/file_collection.h"
#include "archive/messages.h"

namespace {

TEST(ExitCodes, EachMessageMapsToItsKind) {
    const struct {
        std::string text;
        MessageIcon icon;
        ExitCode code;
    } cases[] = {
        {kMsgWrongKey, MessageIcon::Information, ExitCode::WrongPassword},
        {kMsgIncompatibleVersion, MessageIcon::Warning, ExitCode::WrongPassword},
        {"Corrupt data file detected. Error code: 0", MessageIcon::Warning, ExitCode::Damaged},
        {"Corrupt data File detected. Error code: 0", MessageIcon::Warning, ExitCode::Damaged},
        {"Bad CRC 1A should be 2B\r\n\\a.txt", MessageIcon::Warning, ExitCode::Damaged},
        {"Corrupt data file detected. The record at offset 1024 is damaged.", MessageIcon::Warning,
         ExitCode::Damaged},
        {"The archive is incomplete: the header counts 2 files, 1 are there.", MessageIcon::Warning,
         ExitCode::Damaged},
        {"Failed to open read file:\r\n'x.tlk'.", MessageIcon::Warning, ExitCode::IoError},
        {"Failed to open write file:\r\n'x.tlk'", MessageIcon::Warning, ExitCode::IoError},
        {"An error occured while trying to index the directory:\r\n'd'", MessageIcon::Warning,
         ExitCode::IoError},
        {kMsgPasswordLength, MessageIcon::Warning, ExitCode::Usage},
        {"The file is too large to be stored (4 GB or more):\r\n'f'", MessageIcon::Warning,
         ExitCode::Failure},
        {"Something nobody wrote", MessageIcon::Warning, ExitCode::Failure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitCodeForMessage(c.text, c.icon), c.code) << c.text;
}

}  // namespace

namespace {

// Every message the operations report, with the kind its sites give it: the exit status the
// console's tests (and --help) expect of it. Changing a text changes none of these.
TEST(ExitCodes, EachMessageKindGivesItsStatus) {
    const struct {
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
        {kMsgNameOutsideCodePage, MessageKind::NotPacked, ExitCode::Failure},
        {kMsgNameNotInCodePage, MessageKind::NotPacked, ExitCode::Failure},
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
    for (const auto& c : cases)
        EXPECT_EQ(ExitCodeForKind(c.kind), c.code) << c.message;
}

}  // namespace

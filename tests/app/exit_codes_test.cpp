#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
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

// Kinds carried with a message decide without its text: a note is no failure.
TEST(ExitCodes, EachKindMapsToItsStatus) {
    EXPECT_EQ(ExitCodeForKind(MessageKind::Note), ExitCode::Success);
    EXPECT_EQ(ExitCodeForKind(MessageKind::Damaged), ExitCode::Damaged);
}

}  // namespace

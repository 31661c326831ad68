// The message table: each message's Windows text is the one the Windows program has always shown,
// its Unix form names the path as given and ends with the system's reason.
#include "archive/message_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "archive/archive_extractor.h"
#include "archive/format.h"
#include "archive/messages.h"
#include "archive/stored_names.h"

namespace {

TEST(MessageTable, BothFormsOfEveryMessage) {
    Message open = MessageOf(MessageKind::InputOutput, MessageId::ArchiveCannotOpen, "a/x.tlk");
    open.systemError = ENOENT;
    EXPECT_EQ(WindowsText(open), FormatText(kMsgFailedOpenReadArchive, "a/x.tlk"));
    EXPECT_EQ(UnixText(open), "cannot open 'a/x.tlk': No such file or directory");

    const Message folder = MessageOf(MessageKind::InputOutput, MessageId::ArchiveIsFolder, "/tmp");
    EXPECT_EQ(WindowsText(folder), FormatText(kMsgFailedOpenReadArchive, "/tmp"));
    EXPECT_EQ(UnixText(folder), "'/tmp' is a folder, not an archive");

    for (const MessageId id : {MessageId::ArchiveEmpty, MessageId::NotAnArchive}) {
        EXPECT_EQ(WindowsText(MessageOf(MessageKind::IncompatibleVersion, id, "n.txt")),
                  kMsgIncompatibleVersion);
    }
    EXPECT_EQ(
        UnixText(MessageOf(MessageKind::IncompatibleVersion, MessageId::NotAnArchive, "n.txt")),
        "'n.txt' is not a Tessellock archive");
    const Message wrong = MessageOf(MessageKind::WrongKey, MessageId::WrongKey);
    EXPECT_EQ(WindowsText(wrong), kMsgWrongKey);
    EXPECT_EQ(UnixText(wrong), "wrong password (or not this archive's)");

    // The count and the names that follow, in both forms; the Unix form says "1 file" and
    // spells names with slashes.
    Message bad = MessageOf(MessageKind::DamageSummary, MessageId::BadFiles);
    bad.storedNames = {"\\d\\a.txt"};
    for (uint32_t count : {1u, 2u}) {
        bad.count = count;
        EXPECT_EQ(WindowsText(bad), FormatText(kMsgBadFiles, count) + "\r\n'\\d\\a.txt'");
    }
    bad.count = 1;
    EXPECT_EQ(UnixText(bad), "1 file did not test clean:\r\n'd/a.txt'");
    bad.count = 2;
    EXPECT_EQ(UnixText(bad), "2 files did not test clean:\r\n'd/a.txt'");

    Message crc = MessageOf(MessageKind::Damaged, MessageId::BadCrc, "\\d\\a.txt");
    crc.pathIsStoredName = true;
    crc.numbers = {0x73f0ea05, 0x0904531b};
    EXPECT_EQ(WindowsText(crc), FormatText(kMsgBadCrc, 0x73f0ea05u, 0x0904531bu, "\\d\\a.txt"));
    EXPECT_EQ(UnixText(crc),
              "'d/a.txt' is damaged: its CRC-32 is 73f0ea05, the archive says "
              "0904531b");
    Message link = MessageOf(MessageKind::Damaged, MessageId::LinkRefused, "\\d\\a.txt");
    link.pathIsStoredName = true;
    link.second = "/tmp/out/d";
    EXPECT_EQ(WindowsText(link), FormatText(kMsgLinkRefused, "\\d\\a.txt", "/tmp/out/d"));
    EXPECT_EQ(UnixText(link),
              "the path of 'd/a.txt' meets the link '/tmp/out/d', which is not "
              "followed; the file was skipped");

    // A stored name: backslashes for Windows, slashes for Unix; this one the Windows program
    // does not show at all.
    Message twice = MessageOf(MessageKind::Note, MessageId::NameHeldAlready, "\\d\\a.txt");
    twice.pathIsStoredName = true;
    EXPECT_FALSE(HasWindowsText(MessageId::NameHeldAlready));
    EXPECT_EQ(WindowsText(twice), "");
    EXPECT_EQ(UnixText(twice),
              "'d/a.txt' is already in the archive: both copies are kept; "
              "extract --overwrite keeps the later one");

    // Every id has a row of its own.
    std::set<std::string> forms;
    for (int id = 0; id <= int(MessageId::LinkRefused); ++id)
        forms.insert(UnixText(MessageOf(MessageKind::Note, MessageId(id), "p")));
    EXPECT_EQ(forms.size(), size_t(MessageId::LinkRefused) + 1);
}

}  // namespace

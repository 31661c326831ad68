// The messages that front ends show in their own words: each has an id, what it stands for and
// its values, and one table holds both of its forms, the Windows program's text (its message
// boxes, as users and scripts know them) and the console's Unix form (a lower-case clause that
// names the path as given and ends with the system's reason, where there is one). A new message
// of this kind is one row here and a Report of its Message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/reporter.h"

enum class MessageId {
    ArchiveCannotOpen,  // the archive cannot be opened (missing, unreadable, in use)
    ArchiveIsFolder,    // a folder was given as the archive
    ArchiveEmpty,       // a file of no bytes was given as the archive
    NotAnArchive,       // the file does not start as an archive of this version does
    WrongKey,           // the password does not open the archive
    BadFiles,           // the summary of a test or extraction: the files that failed
    NameHeldAlready,    // an add stores a name the archive holds already (the console's note)
    DamagedData,        // a record's blocks do not decode
    BadCrc,             // a record's CRC-32 differs from the one stored (computed, stored)
    UnsafeName,         // a stored name that leads out of the extraction folder
    LinkRefused,        // a stored path that meets a link on disk (the link second)
    // A new message comes last, with its row last in the table.
};

struct Message {
    MessageKind kind = MessageKind::Refused;
    MessageId id = MessageId::ArchiveCannotOpen;
    std::string path;  // "%s" of the forms: the file as it was given
    // The path is a stored name, a backslash before each part: the Windows text shows it as
    // stored, the Unix form without the first and with slashes.
    bool pathIsStoredName = false;
    std::string second;  // a second "%s": a path on disk, as the system spells it
    uint32_t count = 0;  // "%u" of the forms
    // "%X" (Windows) and "%08x" (Unix) of the forms, in their order.
    std::vector<uint32_t> numbers;
    int systemError = 0;  // errno where the system said why (0: it did not)
    // Stored names listed after the text, one a line, quoted, spelt as the path is.
    std::vector<std::string> storedNames;
};

// A message of `kind` and `id` about `path`.
Message MessageOf(MessageKind kind, MessageId id, std::string path = std::string());

// The Windows program's text ("" for a message it does not show) and the Unix form, without the
// program's name before it.
bool HasWindowsText(MessageId id);
std::string WindowsText(const Message& message);
std::string UnixText(const Message& message);

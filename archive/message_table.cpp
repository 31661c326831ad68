#include "archive/message_table.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/messages.h"
#include "archive/stored_names.h"
#include "platform/system.h"

namespace {

struct MessageForms {
    MessageId id;
    const char* windows;  // null: the Windows program does not show it
    const char* unixForm;
    const char* unixFormOne;  // the Unix form when the count is 1; null when it does not change
};

constexpr MessageForms kForms[] = {
    {MessageId::ArchiveCannotOpen, kMsgFailedOpenReadArchive, "cannot open '%s'", nullptr},
    {MessageId::ArchiveIsFolder, kMsgFailedOpenReadArchive, "'%s' is a folder, not an archive",
     nullptr},
    {MessageId::ArchiveEmpty, kMsgIncompatibleVersion, "'%s' is empty, not a Tessellock archive",
     nullptr},
    {MessageId::NotAnArchive, kMsgIncompatibleVersion, "'%s' is not a Tessellock archive", nullptr},
    {MessageId::WrongKey, kMsgWrongKey, "wrong password (or not this archive's)", nullptr},
    {MessageId::BadFiles, kMsgBadFiles,
     "%u files did not test clean:", "1 file did not test clean:"},
    // The Windows program adds a dropped file again without a word, as it always has.
    {MessageId::NameHeldAlready, nullptr,
     "'%s' is already in the archive: both copies are kept; extract --overwrite keeps the later "
     "one",
     nullptr},
    {MessageId::DamagedData, kMsgDamagedData, "the data of '%s' is damaged", nullptr},
    {MessageId::BadCrc, kMsgBadCrc, "'%s' is damaged: its CRC-32 is %08x, the archive says %08x",
     nullptr},
    {MessageId::UnsafeName, kMsgUnsafeName,
     "the stored name '%s' leads out of the extraction folder; the file was skipped", nullptr},
    {MessageId::LinkRefused, kMsgLinkRefused,
     "the path of '%s' meets the link '%s', which is not followed; the file was skipped", nullptr},
};
static_assert(std::size(kForms) == size_t(MessageId::LinkRefused) + 1,
              "a row for every message, in the order of MessageId");

const MessageForms& FormsOf(MessageId id) {
    return kForms[size_t(id)];
}

// A stored name as a form spells it: the Windows text as stored ("\\d\\a.txt"), the Unix form
// without its first separator and with '/' between its parts ("d/a.txt").
std::string StoredSpelling(const std::string& stored, bool unixForm) {
    if (!unixForm)
        return stored.c_str();  // up to a NUL, as the Windows texts have always shown names
    std::string path = stored;
    while (!path.empty() && path[0] == '\\')
        path.erase(0, 1);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// The form with "%s" as the path (then the second), "%u" as the count and "%X" or "%08x" as
// the next number; the stored names follow, one a line.
std::string Expand(const char* form, const Message& message, bool unixForm) {
    std::string text;
    int paths = 0;
    size_t numbers = 0;
    auto number = [&](const char* format) {
        char digits[16];
        snprintf(digits, sizeof digits, format,
                 numbers < message.numbers.size() ? message.numbers[numbers] : 0u);
        ++numbers;
        return std::string(digits);
    };
    for (const char* p = form; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const bool first = paths++ == 0;
            text += !first                     ? message.second
                    : message.pathIsStoredName ? StoredSpelling(message.path, unixForm)
                                               : message.path;
            ++p;
        } else if (p[0] == '%' && p[1] == 'u') {
            text += std::to_string(message.count);
            ++p;
        } else if (p[0] == '%' && p[1] == 'X') {
            text += number("%X");
            ++p;
        } else if (std::strncmp(p, "%08x", 4) == 0) {
            text += number("%08x");
            p += 3;
        } else {
            text += *p;
        }
    }
    return text;
}

std::string NamesAfter(const Message& message, bool unixForm) {
    std::string names;
    for (const std::string& name : message.storedNames)
        names += "\r\n'" + StoredSpelling(name, unixForm) + "'";
    return names;
}

}  // namespace

Message MessageOf(MessageKind kind, MessageId id, std::string path) {
    Message message;
    message.kind = kind;
    message.id = id;
    message.path = std::move(path);
    return message;
}

bool HasWindowsText(MessageId id) {
    return FormsOf(id).windows != nullptr;
}

std::string WindowsText(const Message& message) {
    if (!HasWindowsText(message.id))
        return std::string();
    return Expand(FormsOf(message.id).windows, message, false) + NamesAfter(message, false);
}

std::string UnixText(const Message& message) {
    const MessageForms& forms = FormsOf(message.id);
    const char* form = forms.unixFormOne && message.count == 1 ? forms.unixFormOne : forms.unixForm;
    std::string text = Expand(form, message, true);
    if (message.systemError != 0)
        text += ": " + SystemErrorText(message.systemError);
    return text + NamesAfter(message, true);
}

void JobReporter::ReportMessage(const Message& message) {
    if (HasWindowsText(message.id))
        Report(message.kind, WindowsText(message));
}

// What the system registers for a file name extension: Windows' classes root, or on POSIX the
// freedesktop shared MIME database under /usr/share/mime when present.
#pragma once

#include <string>

struct FileTypeLookup {
    std::string description;  // "Text Document", "plain text document", ...
    // Where the type's icon is: the raw "DefaultIcon" text on Windows ("file,index"), an icon
    // name or file on POSIX; may be empty.
    std::string defaultIcon;
};

// `extension` includes its dot (".txt"). False when nothing is registered for it.
// Windows: the extension key's class, the class key's default value (the description; false when
// it cannot be read) and "<class>\DefaultIcon" (empty when missing), from HKEY_CLASSES_ROOT.
// POSIX: the MIME type of the "*.ext" glob of highest weight (a case-sensitive glob for exactly
// this spelling first, then the others without regard to case), its untranslated or English
// comment (the type itself when it has none), and its generic icon name (else the type with '/'
// turned into '-'). False when the database is missing. TESSELLOCK_MIME_DIR names another
// database folder, and what it parsed is kept for the life of the process. Either side is safe
// to call from several threads.
bool LookupFileType(const std::string& extension, FileTypeLookup& out);
